#include "myLib/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace myLib {

namespace {

constexpr int kMaxThreads = 64;
// A part below this many multiply-adds (about two milliseconds) is not worth
// a thread. Measured on a shared 15-core machine: splitting the products of
// 195 and 250 rows (half of them at 1.5 million) over 2 threads gave no
// shorter wall time and 15 to 20 % more processor time, over 15 threads 60 to
// 90 % more: a waiting thread takes a hundred microseconds and more to wake
// there, and each part first moves the rows it reads to its core's cache. So
// by default no step of up to 250 rows splits; larger ones do.
constexpr double kDefaultPartCost = 8e6;
// DRAVIK_MIN_PART_COST, when it holds a positive number, replaces the default
// (for measurements and the tests of a program without an option for it).
double defaultPartCost() {
  if (const char* text = std::getenv("DRAVIK_MIN_PART_COST")) {
    const double cost = std::atof(text);
    if (cost > 0) return cost;
  }
  return kDefaultPartCost;
}
std::atomic<double> minimumPartCost{defaultPartCost()};

// How long a worker, and the caller waiting for the workers, polls before it
// blocks: the sweeps issue their steps microseconds apart, and a blocked
// thread takes a hundred microseconds and more to wake on a virtual machine.
// The poll reads the word alone, without a pause instruction, which a
// hypervisor may take as a sign to switch to another virtual processor.
constexpr std::chrono::microseconds kPollTime{50};

// Polls `word` until it differs from `old` or the poll time is over; returns
// its last value.
template <typename T>
T pollWhileEqual(const std::atomic<T>& word, T old) {
  T now = word.load(std::memory_order_acquire);
  if (now != old) return now;
  const auto until = std::chrono::steady_clock::now() + kPollTime;
  for (;;) {
    for (int i = 0; i < 256 && now == old; ++i) now = word.load(std::memory_order_acquire);
    if (now != old || std::chrono::steady_clock::now() > until) return now;
  }
}

// The count used until setWorkerThreads sets one: DRAVIK_THREADS when it is
// a number from 1, otherwise the machine's cores. Found once: asking the
// system for its cores reads a file.
int defaultThreads() {
  static const int threads = [] {
    if (const char* text = std::getenv("DRAVIK_THREADS")) {
      const int count = std::atoi(text);
      if (count >= 1) return std::min(count, kMaxThreads);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
  }();
  return threads;
}

// Threads that wait for a job, run their part of it and report back. A job is
// published as one word, (sequence number << 8) | part count, so a worker that
// has no part in a job never reads anything else of it; a worker with a part
// is waited for before the next job is published.
class WorkerPool {
 public:
  explicit WorkerPool(int threads) {
    for (int index = 1; index < threads; ++index)
      workers_.emplace_back([this, index] { work(index); });
  }
  ~WorkerPool() {
    stop_.store(true, std::memory_order_relaxed);
    publish(0);
    for (std::thread& t : workers_) t.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs task(0) .. task(parts-1), part 0 on the calling thread.
  void run(int parts, const std::function<void(int)>& task) {
    task_ = &task;
    pending_.store(parts - 1, std::memory_order_relaxed);
    publish(parts);
    task(0);
    int left = pending_.load(std::memory_order_acquire);
    while (left != 0) {
      const int seen = left;
      left = pollWhileEqual(pending_, seen);
      if (left == seen) {
        blockWhileEqual(pending_, seen);
        left = pending_.load(std::memory_order_acquire);
      }
    }
  }

 private:
  void publish(int parts) {
    sequence_ += 1;
    job_.store((sequence_ << 8) | static_cast<std::uint64_t>(parts), std::memory_order_release);
    wake();
  }

  // Blocks until `word` differs from `old`. A mutex and a condition variable,
  // not the atomic's own wait, which the MinGW-w64 build's library can miss a
  // wake-up of (its tests hung under Wine): the word changes before wake()
  // takes the mutex, so a waiter either sees the new value or is waiting
  // when the notification comes.
  template <typename T>
  void blockWhileEqual(const std::atomic<T>& word, T old) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitChange_.wait(lock, [&] { return word.load(std::memory_order_acquire) != old; });
  }
  void wake() {
    { const std::lock_guard<std::mutex> lock(waitMutex_); }
    waitChange_.notify_all();
  }

  void work(int index) {
    std::uint64_t seen = 0;
    for (;;) {
      std::uint64_t job = pollWhileEqual(job_, seen);
      while (job == seen) {
        blockWhileEqual(job_, seen);
        job = job_.load(std::memory_order_acquire);
      }
      seen = job;
      if (stop_.load(std::memory_order_relaxed)) return;
      if (index < static_cast<int>(job & 0xff)) {
        (*task_)(index);
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) wake();
      }
    }
  }

  std::vector<std::thread> workers_;
  std::atomic<std::uint64_t> job_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stop_{false};
  std::mutex waitMutex_;
  std::condition_variable waitChange_;
  std::uint64_t sequence_ = 0;  // written by the publishing thread only
  const std::function<void(int)>* task_ = nullptr;
};

std::atomic<int> requestedThreads{0};  // 0 until set: the default
std::mutex poolMutex;                  // held by the thread that runs a split
std::unique_ptr<WorkerPool>* pool() {
  // Never destroyed: the workers block in a wait when idle, and a process
  // that ends with them waiting needs no join.
  static auto* p = new std::unique_ptr<WorkerPool>();
  return p;
}

}  // namespace

void setWorkerThreads(int count) {
  const int threads = count < 1 ? defaultThreads() : std::min(count, kMaxThreads);
  requestedThreads.store(threads, std::memory_order_relaxed);
}

void setMinimumPartCost(double cost) {
  minimumPartCost.store(cost > 0 ? cost : defaultPartCost(), std::memory_order_relaxed);
}

int workerThreads() {
  const int threads = requestedThreads.load(std::memory_order_relaxed);
  return threads == 0 ? defaultThreads() : threads;
}

int splitParts(int rows, double rowCost) {
  const double cost = static_cast<double>(rows) * rowCost;
  const double byCost = cost / minimumPartCost.load(std::memory_order_relaxed);
  const int threads = workerThreads();
  const int parts = byCost < threads ? static_cast<int>(byCost) : threads;
  return parts <= 1 || rows < parts ? 1 : parts;
}

void splitRows(int begin, int end, double rowCost,
               const std::function<void(int first, int stride)>& body) {
  const int rows = end - begin;
  if (rows <= 0) return;
  const int parts = splitParts(rows, rowCost);
  if (parts <= 1) {
    body(begin, 1);
    return;
  }
  std::unique_lock<std::mutex> lock(poolMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    body(begin, 1);
    return;
  }
  std::unique_ptr<WorkerPool>& workers = *pool();
  if (!workers || workers->threads() < parts) {
    workers.reset();
    workers = std::make_unique<WorkerPool>(workerThreads());
  }
  // Part p takes the rows whose index is p modulo the part count.
  const int offset = begin % parts;
  const std::function<void(int)> part = [&](int index) {
    body(begin + (index - offset + parts) % parts, parts);
  };
  workers->run(parts, part);
}

}  // namespace myLib
