#include "vocabulary/photo_import.h"

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/picture/picture.h"
#include "platform/threads/workers.h"
#include "state/resample.h"

namespace quillo {

namespace {

// Both sizes are resampled as the photo's rows come out of the decoder: the photo is never
// held whole, which for a phone's photo is 48 MB of pixels.
struct BothSizes : PictureRows {
  std::optional<RowResampler> small, large;
  bool begin(int width, int height) override {
    small.emplace(width, height, kTileSide, kTileSide);
    large.emplace(width, height, kLargeWidth, kLargeHeight);
    return true;
  }
  void row(const uint8_t* rgba, const uint8_t* above) override {
    small->push(rgba, above);
    large->push(rgba, above);
  }
};

// The same on a second thread, fed through a ring of rows, so resampling runs beside decoding.
class BesideDecoding : public PictureRows {
 public:
  explicit BesideDecoding(BothSizes& sizes) : sizes_(sizes) {}
  ~BesideDecoding() override { finish(); }
  bool begin(int width, int height) override {
    sizes_.begin(width, height);
    stride_ = static_cast<size_t>(width) * 4;
    ring_.resize(stride_ * kRing);
    total_ = height;
    worker_ = std::thread([this] { resample(); });
    return true;
  }
  void row(const uint8_t* rgba, const uint8_t*) override {
    std::unique_lock<std::mutex> lock(m_);
    // The row two behind the newest is the oldest the other thread may still read.
    room_.wait(lock, [this] { return made_ - used_ < kRing - 1; });
    lock.unlock();
    std::memcpy(slot(made_), rgba, stride_);
    lock.lock();
    ++made_;
    lock.unlock();
    ready_.notify_one();
  }
  // Waits for the rows handed over so far; stops the thread if the decode ended early.
  void finish() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> g(m_);
      done_ = true;
    }
    ready_.notify_one();
    worker_.join();
  }

 private:
  static constexpr int kRing = 32;
  uint8_t* slot(int k) { return ring_.data() + static_cast<size_t>(k % kRing) * stride_; }
  void resample() {
    for (int k = 0; k < total_; ++k) {
      {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return made_ > k || done_; });
        if (made_ <= k) return;
      }
      sizes_.row(slot(k), k ? slot(k - 1) : nullptr);
      {
        std::lock_guard<std::mutex> g(m_);
        used_ = k;  // row k - 1 is no longer needed
      }
      room_.notify_one();
    }
  }
  BothSizes& sizes_;
  size_t stride_ = 0;
  std::vector<uint8_t> ring_;
  int total_ = 0, made_ = 0, used_ = 0;
  bool done_ = false;
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::thread worker_;
};

}  // namespace

ImportOutcome import_photo(const Files& files, const std::string& chosen, const std::string& small_path,
                           const std::string& large_path, std::string* error) {
  Picture small, large;
  {
    auto bytes = files.read(chosen, error);
    if (!bytes) return ImportOutcome::unreadable;
    BothSizes sizes;
    bool decoded;
    if (usable_cpus() > 1) {
      BesideDecoding beside(sizes);
      decoded = decode_picture_rows(*bytes, beside, error);
      beside.finish();
    } else {
      decoded = decode_picture_rows(*bytes, sizes, error);
    }
    if (!decoded) return ImportOutcome::not_a_picture;
    small = sizes.small->take();
    large = sizes.large->take();
  }  // the file's bytes are freed before encoding
  // The two files are encoded and written side by side.
  std::string large_error;
  auto large_job = std::async(std::launch::async, [&] {
    const auto jpg = encode_jpeg(large, 75);
    return !jpg.empty() && files.write_atomic(large_path, jpg, &large_error);
  });
  const auto jpg = encode_jpeg(small, 75);
  const bool small_ok = !jpg.empty() && files.write_atomic(small_path, jpg, error);
  const bool large_ok = large_job.get();
  if (!small_ok || !large_ok) {
    // Both files or neither: a lone file would give a tile without its page.
    if (small_ok) files.remove(small_path);
    if (large_ok) files.remove(large_path);
    if (small_ok && error) *error = large_error;
    return ImportOutcome::write_failed;
  }
  return ImportOutcome::ok;
}

}  // namespace quillo
