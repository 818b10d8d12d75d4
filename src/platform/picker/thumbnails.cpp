/*
 * Makes square thumbnails from picture files on a worker and keeps them in a cache ordered by last
 * use. request() notes a path in asked_ and posts a job. The job decodes without the lock, then
 * moves the path to made_ or failed_ under it. find() returns what is made and marks it as
 * recently used, and store() evicts from the other end of the list.
 */
#include "platform/picker/thumbnails.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace quillo {

namespace {

// A thumbnail's source is decoded small; its rows are kept bottom row first, as pictures are.
struct Gather : PictureRows {
  std::vector<std::vector<uint8_t>> rows;
  int width = 0;
  bool begin(int w, int h) override {
    width = w;
    rows.reserve(static_cast<size_t>(h));
    return true;
  }
  // The row is copied because the decoder may reuse its buffer for a later row.
  void row(const uint8_t* rgba, const uint8_t*) override { rows.emplace_back(rgba, rgba + static_cast<size_t>(width) * 4); }
  Picture picture() {
    Picture p;
    p.width = width;
    p.height = static_cast<int>(rows.size());
    p.rgba.reserve(static_cast<size_t>(width) * rows.size() * 4);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) p.rgba.insert(p.rgba.end(), it->begin(), it->end());
    return p;
  }
};

// Bigger files than this are not read for a thumbnail: no photo is so large.
constexpr std::streamoff kMaxFileBytes = std::streamoff{200} << 20;

}  // namespace

std::shared_ptr<const Picture> square_thumbnail(const Picture& p, int side) {
  auto t = std::make_shared<Picture>();
  t->width = t->height = side;
  t->rgba.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  const int s = std::min(p.width, p.height);
  const int x0 = (p.width - s) / 2, y0 = (p.height - s) / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // For a 400 x 300 picture and side 240, s is 300 and x0 is 50, so x = 239 reads column 50 +
      // 298 = 348. The product is taken in 64 bits before the division.
      const int sx = x0 + static_cast<int>(static_cast<int64_t>(x) * s / side);
      const int sy = y0 + static_cast<int>(static_cast<int64_t>(y) * s / side);
      std::copy_n(&p.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(p.width) + static_cast<size_t>(sx)) * 4], 4,
                  &t->rgba[(static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4]);
    }
  return t;
}

std::shared_ptr<const Picture> make_thumbnail(const std::string& path, int side, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  const std::streamoff size = in.tellg();
  // The stream was opened at its end, so tellg() gives the file size, or -1 on failure, which
  // lands in the same branch as an empty file.
  if (size <= 0 || size > kMaxFileBytes) {
    if (error) *error = size <= 0 ? "empty file" : "file too big for a picture";
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  Gather g;
  if (!decode_picture_rows(bytes, g, error, side)) return nullptr;
  return square_thumbnail(g.picture(), side);
}

ThumbnailCache::ThumbnailCache(size_t budget) : budget_(budget) {}

// Jobs that start after this see the flag and return without decoding; one already decoding is not
// interrupted.
ThumbnailCache::~ThumbnailCache() { closing_ = true; }

std::shared_ptr<const Picture> ThumbnailCache::find(const std::string& path) {
  std::lock_guard<std::mutex> g(m_);
  auto it = made_.find(path);
  if (it == made_.end()) return nullptr;
  // splice moves the list node itself, so the iterator kept in the entry stays valid.
  order_.splice(order_.begin(), order_, it->second.order);
  return it->second.pic;
}

void ThumbnailCache::request(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(m_);
    // The emplace comes last, so a path is marked as asked only when it is neither made nor
    // failed. A failed path is not tried again.
    if (made_.count(path) || failed_.count(path) || !asked_.emplace(path, true).second) return;
  }
  pool_.post([this, path](unsigned) {
    if (closing_) return;
    std::string why;
    auto pic = make_thumbnail(path, kSide, &why);
    std::lock_guard<std::mutex> g(m_);
    asked_.erase(path);
    if (pic) {
      store(path, std::move(pic));
    } else {
      failed_[path] = why.empty() ? "not a picture" : why;
    }
  });
}

// The caller holds m_. The path goes into the list first because the map entry needs its iterator.
// A 240 x 240 thumbnail takes 230,400 bytes, so the default budget of 64 MiB holds 291.
void ThumbnailCache::store(const std::string& path, std::shared_ptr<const Picture> pic) {
  const size_t size = pic->rgba.size();
  order_.push_front(path);
  made_[path] = {std::move(pic), order_.begin()};
  bytes_ += size;
  // The least recently shown go first; the new one stays.
  while (bytes_ > budget_ && order_.size() > 1) {
    auto old = made_.find(order_.back());
    bytes_ -= old->second.pic->rgba.size();
    made_.erase(old);
    order_.pop_back();
  }
}

std::optional<std::string> ThumbnailCache::failure(const std::string& path) const {
  std::lock_guard<std::mutex> g(m_);
  auto it = failed_.find(path);
  if (it == failed_.end()) return std::nullopt;
  return it->second;
}

size_t ThumbnailCache::waiting() const {
  std::lock_guard<std::mutex> g(m_);
  return asked_.size();
}

size_t ThumbnailCache::count() const {
  std::lock_guard<std::mutex> g(m_);
  return made_.size();
}

size_t ThumbnailCache::bytes() const {
  std::lock_guard<std::mutex> g(m_);
  return bytes_;
}

}  // namespace quillo
