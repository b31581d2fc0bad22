// The worker pool: the game thread posts one host job, every worker and the
// posting thread call it once, and the poster returns when all are done.
// The job shares the work out among its callers by itself. No guest code
// ever runs here.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace host {

struct PoolJob {
  void (*function)(void* data);
  void* data;
};

struct Pool {
  std::mutex lock;
  bool poisoned = false;  // a thread failed while holding the lock
  std::optional<PoolJob> job;
  std::uint64_t generation = 0;
  std::size_t remaining = 0;  // workers still in the current job
  std::condition_variable wake;
};

struct PoolHandle {
  std::shared_ptr<Pool> pool;
  std::size_t workers = 0;
};

// Starts n - 1 workers (none for n <= 1), never joined. A worker that
// cannot be started is a fatal error. A fatal error inside a job on a
// worker ends the whole process with the crash report.
PoolHandle pool_new(std::size_t n);

// Runs `job` on every worker and on the calling thread; returns when all
// have finished. If the caller's share throws, it still waits for the
// workers before the exception goes on, since they use the job's data.
void pool_run(const PoolHandle& handle, PoolJob job);

// The body of a worker thread.
[[noreturn]] void pool_worker_loop(std::shared_ptr<Pool> pool);

}  // namespace host
