#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/pool/worker_pool.h"
#include "sys/fatal.h"

namespace {

struct Calls {
  std::mutex lock;
  std::multiset<std::thread::id> threads;
};

void record_call(void* data) {
  auto& calls = *static_cast<Calls*>(data);
  std::lock_guard<std::mutex> guard(calls.lock);
  calls.threads.insert(std::this_thread::get_id());
}

}  // namespace

TEST(WorkerPool, OneThreadRunsTheJobOnlyOnTheCaller) {
  host::PoolHandle pool = host::pool_new(1);
  EXPECT_EQ(pool.workers, 0u);
  Calls calls;
  host::pool_run(pool, {record_call, &calls});
  EXPECT_EQ(calls.threads, std::multiset<std::thread::id>{std::this_thread::get_id()});
}

TEST(WorkerPool, EveryThreadCallsTheJobOncePerRun) {
  host::PoolHandle pool = host::pool_new(4);
  EXPECT_EQ(pool.workers, 3u);
  for (int run = 0; run < 200; ++run) {
    Calls calls;
    host::pool_run(pool, {record_call, &calls});
    ASSERT_EQ(calls.threads.size(), 4u) << "run " << run;
    ASSERT_EQ(std::set<std::thread::id>(calls.threads.begin(), calls.threads.end()).size(), 4u);
    ASSERT_EQ(calls.threads.count(std::this_thread::get_id()), 1u);
  }
}

namespace {

struct Pair {
  std::atomic<int> first_done{0};
  std::atomic<int> second_saw_less{0};
};

void first_job(void* data) {
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  static_cast<Pair*>(data)->first_done++;
}

void second_job(void* data) {
  auto& pair = *static_cast<Pair*>(data);
  if (pair.first_done.load() != 4) pair.second_saw_less++;
}

}  // namespace

TEST(WorkerPool, ARunStartsOnlyAfterThePreviousOneFinishedEverywhere) {
  host::PoolHandle pool = host::pool_new(4);
  for (int i = 0; i < 50; ++i) {
    Pair pair;
    host::pool_run(pool, {first_job, &pair});
    host::pool_run(pool, {second_job, &pair});
    ASSERT_EQ(pair.second_saw_less.load(), 0) << "round " << i;
  }
}

namespace {

struct Throwing {
  std::thread::id caller;
  std::atomic<int> workers_done{0};
};

void throw_on_caller(void* data) {
  auto& job = *static_cast<Throwing*>(data);
  if (std::this_thread::get_id() == job.caller) throw std::runtime_error("caller's share failed");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  job.workers_done++;
}

}  // namespace

TEST(WorkerPool, AFailingCallerShareWaitsForTheWorkersBeforeGoingOn) {
  host::PoolHandle pool = host::pool_new(4);
  Throwing job;
  job.caller = std::this_thread::get_id();
  try {
    host::pool_run(pool, {throw_on_caller, &job});
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error&) {
    EXPECT_EQ(job.workers_done.load(), 3);
  }
  // The pool is still usable afterwards.
  Calls calls;
  host::pool_run(pool, {record_call, &calls});
  EXPECT_EQ(calls.threads.size(), 4u);
}

namespace {

void fail_on_worker(void* data) {
  if (std::this_thread::get_id() != *static_cast<std::thread::id*>(data))
    sys::fatal_error("a worker's job failed");
}

}  // namespace

// The poster waits for every worker; one that died must not leave it
// waiting forever: the whole process ends, after the report.
TEST(WorkerPoolDeathTest, FatalErrorInAWorkersJobEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sys::set_fatal_hook([](const sys::FatalError& e) {
          std::fprintf(stderr, "report: %s\n", e.message().c_str());
        });
        host::PoolHandle pool = host::pool_new(4);
        std::thread::id caller = std::this_thread::get_id();
        host::pool_run(pool, {fail_on_worker, &caller});
        std::fprintf(stderr, "the poster went on\n");
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "report: a worker's job failed");
}
