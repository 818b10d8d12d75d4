#pragma once
// Thumbnails of the pictures folder for the picker panel. A phone photo is decoded small (a JPEG
// at 1/8 of its size where that still covers a thumbnail) on a worker thread, never on the main
// thread, and kept for the next opening within a fixed memory budget.

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/picture/picture.h"
#include "platform/threads/workers.h"

namespace quillo {

// A square from the middle of the picture, nearest pixel: only for choosing.
std::shared_ptr<const Picture> square_thumbnail(const Picture& p, int side);
// The thumbnail of a picture file, decoded at the smallest scale that covers `side`.
std::shared_ptr<const Picture> make_thumbnail(const std::string& path, int side, std::string* error);

class ThumbnailCache {
 public:
  static constexpr int kSide = 240;
  static constexpr size_t kBudget = size_t{64} << 20;
  explicit ThumbnailCache(size_t budget = kBudget);
  ~ThumbnailCache();  // what is waiting is dropped; the worker is joined
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // The thumbnail when made; nullptr otherwise.
  std::shared_ptr<const Picture> find(const std::string& path);
  // Has it made on the worker unless it is made, waiting or known bad.
  void request(const std::string& path);
  // Why the file gave no thumbnail, once the worker found out.
  std::optional<std::string> failure(const std::string& path) const;
  // Requests not yet done.
  size_t waiting() const;
  // Thumbnails held, and their bytes (never over the budget).
  size_t count() const;
  size_t bytes() const;
  // Blocks until no request is waiting (for tests and benchmarks).
  void wait_idle() { pool_.wait(); }

 private:
  struct Entry {
    std::shared_ptr<const Picture> pic;
    std::list<std::string>::iterator order;
  };
  void store(const std::string& path, std::shared_ptr<const Picture> pic);
  size_t budget_;
  mutable std::mutex m_;
  std::unordered_map<std::string, Entry> made_;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, std::string> failed_;
  std::unordered_map<std::string, bool> asked_;
  size_t bytes_ = 0;
  std::atomic<bool> closing_{false};
  WorkerPool pool_{1};  // last: its thread goes first
};

}  // namespace quillo
