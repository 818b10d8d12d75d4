#include "platform/threads/workers.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillo {
namespace {

double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The count follows the affinity mask, whatever the hardware has.
TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_cpus(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&before)));
}

// Idle workers sleep: over a quarter second of waiting, four of them take (almost) no CPU time,
// where a yield loop would take a whole core each.
TEST(WorkerPool, IdleWorkersTakeNoCpuTime) {
  WorkerPool pool(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the threads are up
  const double before = process_cpu_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_LT(process_cpu_ms() - before, 10.0);
}

// A worker waiting for the job that the caller has not posted yet sleeps as well.
TEST(WorkerPool, WaitingForTheCallerTakesNoCpuTime) {
  WorkerPool pool(2);
  std::atomic<int> done{0};
  pool.post([&](unsigned) { ++done; });
  pool.wait();
  const double before = process_cpu_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // as while the main thread makes a texture
  pool.post([&](unsigned) { ++done; });
  pool.wait();
  EXPECT_EQ(done, 2);
  EXPECT_LT(process_cpu_ms() - before, 10.0);
}

TEST(WorkerPool, RunsEveryJobOnceWithItsWorkerIndex) {
  for (unsigned threads : {0u, 1u, 3u}) {
    WorkerPool pool(threads);
    std::vector<std::atomic<int>> runs(200);
    std::atomic<bool> index_ok{true};
    for (size_t k = 0; k < runs.size(); ++k)
      pool.post([&, k](unsigned w) {
        if (w > threads) index_ok = false;
        ++runs[k];
      });
    pool.wait();
    for (auto& r : runs) EXPECT_EQ(r.load(), 1) << threads << " threads";
    EXPECT_TRUE(index_ok);
  }
}

TEST(WorkerPool, AJobsExceptionReachesTheWaiterAndThePoolGoesOn) {
  WorkerPool pool(2);
  std::atomic<int> done{0};
  pool.post([](unsigned) { throw std::runtime_error("broken picture"); });
  for (int k = 0; k < 10; ++k) pool.post([&](unsigned) { ++done; });
  EXPECT_THROW(pool.wait(), std::runtime_error);
  EXPECT_EQ(done, 10);
  pool.post([&](unsigned) { ++done; });
  EXPECT_NO_THROW(pool.wait());
  EXPECT_EQ(done, 11);
}

// A caller that keeps only a few jobs ahead: each wait leaves at most that many unfinished, the
// caller running queued ones itself when no worker is free, and a job's exception waits for
// the full wait.
TEST(WorkerPool, WaitingUntilAFewAreLeftRunsTheRestOnTheCaller) {
  for (unsigned threads : {0u, 1u, 2u}) {
    WorkerPool pool(threads);
    std::atomic<int> started{0}, finished{0};
    pool.post([&](unsigned) {
      ++finished;
      throw std::runtime_error("broken picture");
    });
    for (int k = 0; k < 40; ++k) {
      pool.post([&](unsigned) {
        ++started;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++finished;
      });
      pool.wait_until(3);
      EXPECT_LE(k + 2 - finished.load(), 3) << threads << " threads, job " << k;
    }
    EXPECT_THROW(pool.wait(), std::runtime_error);
    EXPECT_EQ(finished, 41);
  }
}

}  // namespace
}  // namespace quillo
