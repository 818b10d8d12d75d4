#pragma once
// Worker threads: how many this process may use, and a small pool whose idle threads sleep.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillo {

// The CPUs this process may run on (its affinity mask, as `taskset` or a phone's big/little
// scheduling sets it), at least 1. The hardware's count is more than we get on a shared device.
unsigned usable_cpus();

// Threads that run posted jobs. A job is told which worker runs it (0 .. threads(), the last
// being a thread that helps in `wait`), so it can use scratch memory of its own per worker.
// Idle workers wait on a condition: a pool without work takes no CPU time. The destructor
// finishes what was posted and joins every thread. One thread posts and waits.
class WorkerPool {
 public:
  using Job = std::function<void(unsigned worker)>;
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
  void post(Job job);
  // Runs waiting jobs on the calling thread too, until every job posted so far has finished;
  // then throws the first exception a job threw, if any.
  void wait();
  // The same until at most `unfinished` posted jobs are waiting or running (a caller that
  // makes what jobs need keeps only a few ready ahead). Exceptions wait for `wait`.
  void wait_until(size_t unfinished);

 private:
  void work(unsigned worker);
  void run(Job& job, unsigned worker);  // without the lock
  std::mutex m_;
  std::condition_variable wake_;  // a job was posted, or the pool stops
  std::condition_variable idle_;  // a job finished
  std::deque<Job> queue_;
  size_t running_ = 0;
  std::exception_ptr failed_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillo
