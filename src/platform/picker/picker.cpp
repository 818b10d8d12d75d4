/*
 * Turns a chosen file path into an answer that already carries its decoded picture. PickDecoder
 * keeps one pending answer under a mutex: start() launches a thread that fills in the picture or
 * an error, and take() or wait() moves the answer out and joins the thread. ScriptedImagePicker
 * sends picked answers through that decoder and waits for them. hand_on() then exposes the answer
 * to picture() while the callback runs, so the callback gets the pixels without a second decode.
 */
#include "platform/picker/picker.h"

#include <libexif/exif-data.h>

namespace quillo {

int orientation_code_from_exif(int v) {
  switch (v) {
    case 3: return 1;
    case 6: return 2;
    case 8: return 3;
    case 2: return 4;
    case 4: return 5;
    case 5: return 6;
    case 7: return 7;
    default: return 0;
  }
}

int picture_orientation(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (!data) return 0;
  int code = 0;
  if (ExifEntry* e = exif_data_get_entry(data, EXIF_TAG_ORIENTATION);
      e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data) {
    // The value is stored in the byte order the EXIF block declares. A stored 6 becomes code 2,
    // "left".
    code = orientation_code_from_exif(exif_get_short(e->data, exif_data_get_byte_order(data)));
  }
  exif_data_unref(data);
  return code;
}

const char* orientation_name(int code) {
  static const char* names[] = {"up", "down", "left", "right", "up mirrored", "down mirrored", "left mirrored", "right mirrored"};
  return code >= 0 && code < 8 ? names[code] : "unknown";
}

PickDecoder::PickDecoder(Decode decode) : decode_(std::move(decode)) {
  if (!decode_) decode_ = [](const std::string& path, std::string* error) { return load_picture_file(path, error); };
}

PickDecoder::~PickDecoder() { join(); }

void PickDecoder::join() {
  if (worker_.joinable()) worker_.join();
}

void PickDecoder::start(PickResult r) {
  join();  // an earlier file, dropped or taken: the worker has ended or ends with its decode
  {
    std::lock_guard lk(m_);
    pending_ = std::move(r);
    done_ = false;
  }
  // The path is copied into the thread, so the decode runs without the lock and does not depend on
  // pending_, which drop() may empty meanwhile.
  worker_ = std::thread([this, path = pending_->path] {
    std::string why;
    auto pic = decode_(path, &why);
    std::lock_guard lk(m_);
    if (pending_) {
      if (pic) pending_->picture = std::make_shared<const Picture>(std::move(*pic));
      else pending_->error = why.empty() ? "not a picture" : why;
    }
    done_ = true;
    cv_.notify_all();
  });
}

bool PickDecoder::busy() const {
  std::lock_guard lk(m_);
  return pending_ && !done_;
}

std::optional<PickResult> PickDecoder::take() {
  std::optional<PickResult> r;
  {
    std::lock_guard lk(m_);
    if (!pending_ || !done_) return std::nullopt;
    r = std::move(pending_);
    // Moving out of an optional leaves it engaged, so this reset is what marks the answer as
    // taken.
    pending_.reset();
  }
  join();
  return r;
}

PickResult PickDecoder::wait() {
  {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return done_ || !pending_; });
  }
  auto r = take();
  return r ? std::move(*r) : PickResult{};
}

void PickDecoder::drop() {
  std::lock_guard lk(m_);
  pending_.reset();
}

std::shared_ptr<const Picture> ImagePicker::picture(const std::string& path, std::string* error) const {
  if (answering_ && answering_->kind == PickResult::Kind::picked && answering_->path == path) {
    // A failed decode is not tried again: the stored reason is passed on with the null picture.
    if (!answering_->picture && error) *error = answering_->error;
    return answering_->picture;
  }
  auto pic = load_picture_file(path, error);
  return pic ? std::make_shared<const Picture>(std::move(*pic)) : nullptr;
}

void ImagePicker::hand_on(const Done& done, const PickResult& r) {
  answering_ = &r;
  done(r);
  answering_ = nullptr;
}

void ScriptedImagePicker::open(Done done) {
  ++opens_;
  done_ = std::move(done);
  if (!queued_.empty()) {
    PickResult r = std::move(queued_.front());
    queued_.pop_front();
    answer(std::move(r));
  }
}

void ScriptedImagePicker::pick(const std::string& path, int orientation) {
  PickResult r;
  r.kind = PickResult::Kind::picked;
  r.path = path;
  r.orientation = orientation >= 0 ? orientation : picture_orientation(path);
  answer(std::move(r));
}

void ScriptedImagePicker::fail(const std::string& text) {
  PickResult r;
  r.kind = PickResult::Kind::error;
  r.error = text;
  answer(std::move(r));
}

void ScriptedImagePicker::cancel() { answer(PickResult{}); }

void ScriptedImagePicker::answer(PickResult r) {
  if (!done_) {
    queued_.push_back(std::move(r));
    return;
  }
  // The callback is moved out before it runs, so it can call open() again without its new request
  // being cleared here.
  Done d = std::move(done_);
  done_ = nullptr;
  if (r.kind == PickResult::Kind::picked) {
    decoder_.start(std::move(r));
    r = decoder_.wait();
  }
  hand_on(d, r);
}

}  // namespace quillo
