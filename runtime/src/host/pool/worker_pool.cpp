#include "host/pool/worker_pool.h"

#include <exception>

#include "sys/fatal.h"
#include "sys/platform.h"

namespace host {

namespace {

// Holds the pool's lock; unwinding through it poisons the pool.
class Hold {
 public:
  explicit Hold(Pool& pool) : pool_(pool), lock_(pool.lock), exceptions_(std::uncaught_exceptions()) {
    check();
  }
  ~Hold() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) pool_.poisoned = true;
  }
  void check() {
    if (pool_.poisoned) {
      lock_.unlock();
      sys::fatal_error("the worker pool's lock is poisoned");
    }
  }
  template <class Pred>
  void wait(Pred done) {
    pool_.wake.wait(lock_, done);
    check();
  }

 private:
  Pool& pool_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// Step 6 of pool_run, also on the way out of a failed share: the workers
// may still be using the job's data.
class WaitForWorkers {
 public:
  explicit WaitForWorkers(Pool& pool) : pool_(pool), exceptions_(std::uncaught_exceptions()) {}
  ~WaitForWorkers() noexcept(false) {
    std::unique_lock<std::mutex> lock(pool_.lock);
    pool_.wake.wait(lock, [&] { return pool_.remaining == 0; });
    pool_.job.reset();
    // Already unwinding: the first failure is the one that counts.
    if (pool_.poisoned && std::uncaught_exceptions() == exceptions_) {
      lock.unlock();
      sys::fatal_error("the worker pool's lock is poisoned");
    }
  }

 private:
  Pool& pool_;
  int exceptions_;
};

}  // namespace

PoolHandle pool_new(std::size_t n) {
  PoolHandle handle{std::make_shared<Pool>(), n > 1 ? n - 1 : 0};
  for (std::size_t i = 0; i < handle.workers; ++i) {
    std::string error;
    auto thread = sys::start_thread(
        0, [pool = handle.pool] { sys::run_or_end_process([&] { pool_worker_loop(pool); }); },
        &error);
    if (!thread) sys::fatal_error("failed to spawn thread");
  }
  return handle;
}

void pool_run(const PoolHandle& handle, PoolJob job) {
  if (handle.workers == 0) {
    job.function(job.data);
    return;
  }
  Pool& pool = *handle.pool;
  {
    Hold hold(pool);
    pool.job = job;
    ++pool.generation;
    pool.remaining = handle.workers;
    pool.wake.notify_all();
  }
  WaitForWorkers wait(pool);
  job.function(job.data);
}

void pool_worker_loop(std::shared_ptr<Pool> shared) {
  Pool& pool = *shared;
  std::uint64_t seen = 0;
  for (;;) {
    PoolJob job;
    {
      Hold hold(pool);
      hold.wait([&] { return pool.generation != seen; });
      seen = pool.generation;
      if (!pool.job) sys::fatal_error("the worker pool woke a worker without a job");
      job = *pool.job;
    }
    job.function(job.data);
    {
      Hold hold(pool);
      if (--pool.remaining == 0) pool.wake.notify_all();
    }
  }
}

}  // namespace host
