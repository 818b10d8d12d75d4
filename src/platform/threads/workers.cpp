/*
 * Runs queued jobs on a fixed set of threads, with a waiting thread helping out. One mutex guards
 * the queue, the running count, the stop flag and the first failure; the jobs run with it
 * released. Destruction lets the workers empty the queue before joining them.
 */
#include "platform/threads/workers.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace quillo {

unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this, k] { work(k); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(Job job) {
  {
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::work(unsigned worker) {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to do
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Raised under the same lock as the pop, so a waiter cannot find the job missing from both
    // counts.
    ++running_;
    lock.unlock();
    run(job, worker);
    lock.lock();
    --running_;
    idle_.notify_all();
  }
}

void WorkerPool::wait() {
  wait_until(0);
  std::unique_lock<std::mutex> lock(m_);
  // Cleared as it is taken, so a failure is thrown once and a later one can be kept.
  if (auto e = std::exchange(failed_, nullptr)) std::rethrow_exception(e);
}

void WorkerPool::wait_until(size_t unfinished) {
  const unsigned helper = threads();
  std::unique_lock<std::mutex> lock(m_);
  while (queue_.size() + running_ > unfinished) {
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      run(job, helper);
      lock.lock();
      --running_;
      continue;
    }
    // Nothing is left to take but too many jobs still run, so sleep until a worker finishes one.
    idle_.wait(lock);
  }
}

// Call with m_ released, since the catch locks it. An exception leaving a worker's thread function
// would end the process.
void WorkerPool::run(Job& job, unsigned worker) {
  try {
    job(worker);
  } catch (...) {
    std::lock_guard<std::mutex> g(m_);
    if (!failed_) failed_ = std::current_exception();
  }
}

}  // namespace quillo
