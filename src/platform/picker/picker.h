#pragma once
// The image picker: the student chooses one picture stored on the device, without cropping.
// The answer arrives on the main thread: a path with the picture orientation, an error, or a
// cancel. A picked file is checked and decoded on a worker before its answer comes, so the
// screen that asked never decodes it on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/scene/view.h"

namespace quillo {

struct PickResult {
  enum class Kind { picked, error, cancelled } kind = Kind::cancelled;
  std::string path;
  int orientation = 0;  // up 0, down 1, left 2, right 3, mirrored variants 4 to 7
  std::string error;
  // picked: the file's picture, decoded on the worker; null when the file is no usable picture,
  // with `error` saying why.
  std::shared_ptr<const Picture> picture;
};

// Decodes picked files on a worker thread, one at a time: the file's header and size are
// checked first, then it is decoded within the decode limits.
class PickDecoder {
 public:
  using Decode = std::function<std::optional<Picture>(const std::string& path, std::string* error)>;
  explicit PickDecoder(Decode decode = nullptr);
  ~PickDecoder();
  PickDecoder(const PickDecoder&) = delete;
  PickDecoder& operator=(const PickDecoder&) = delete;

  // Starts on a picked answer; one still being decoded is dropped.
  void start(PickResult r);
  bool busy() const;
  // The answer with its picture once decoded; nothing while the worker is at it.
  std::optional<PickResult> take();
  // Waits for the answer (headless runs and tests answer at once).
  PickResult wait();
  // The answer being decoded is not wanted any more.
  void drop();

 private:
  void join();
  Decode decode_;
  std::thread worker_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::optional<PickResult> pending_;  // started, not yet taken
  bool done_ = false;
};

// EXIF orientation value → picture orientation code (1→0, 3→1, 6→2, 8→3; mirrored 2,4,5,7→4..7).
// Unknown values read as up.
int orientation_code_from_exif(int exif_value);
// The orientation code of a picture file from its EXIF data; 0 without EXIF.
int picture_orientation(const std::string& path);
// "up", "down", "left", "right", "up mirrored", …
const char* orientation_name(int code);

class ImagePicker {
 public:
  using Done = std::function<void(const PickResult&)>;
  virtual ~ImagePicker() = default;
  // Opens the picker; `done` is called once with the answer. Opening again replaces the waiting
  // request.
  virtual void open(Done done) = 0;
  virtual bool is_open() const = 0;
  // Forgets the waiting request without answering it (its screen ended).
  virtual void close() = 0;
  // A file dropped on the app's window: a pick while the picker is open.
  virtual void drop(const std::string& /*path*/) {}
  // Once per frame on the main thread: an answer whose picture is ready is handed on.
  virtual void poll() {}

  // The picture of a file for the screen that takes a pick: while the answer of that file is
  // handed on, the picture decoded on the worker (or why there is none); otherwise the file is
  // checked and decoded here.
  std::shared_ptr<const Picture> picture(const std::string& path, std::string* error = nullptr) const;

 protected:
  // Calls `done` with the answer, whose picture picture() gives meanwhile.
  void hand_on(const Done& done, const PickResult& r);

 private:
  const PickResult* answering_ = nullptr;
};

// Answers with what a test or script says. Answers given while nothing is open wait for the
// next open.
class ScriptedImagePicker : public ImagePicker {
 public:
  void open(Done done) override;
  bool is_open() const override { return static_cast<bool>(done_); }
  void close() override { done_ = nullptr; }
  int opens() const { return opens_; }

  // The orientation comes from the file's EXIF unless given.
  void pick(const std::string& path, int orientation = -1);
  void fail(const std::string& text);
  void cancel();
  void answer(PickResult r);

 private:
  Done done_;
  PickDecoder decoder_;
  std::deque<PickResult> queued_;
  int opens_ = 0;
};

class Engine;
class Log;
class ThumbnailCache;

// The pictures folder: `override_dir`, else the `pictures_folder` setting value, else
// $XDG_PICTURES_DIR, else ~/Pictures.
std::string pictures_folder(const std::string& override_dir, const std::string& setting_value);

// The desktop picker: a panel over the active screen with thumbnails of the pictures folder
// (newest first) and a cancel button; a file dropped on the window is taken as the pick.
class PanelImagePicker : public ImagePicker {
 public:
  PanelImagePicker(std::string folder, Log* log, PickDecoder::Decode decode = nullptr);
  ~PanelImagePicker() override;
  void set_engine(Engine* e) { engine_ = e; }
  void open(Done done) override;
  bool is_open() const override { return static_cast<bool>(done_); }
  void close() override;
  void drop(const std::string& path) override;
  void poll() override;
  // A picked picture is being decoded; its answer comes with a later frame.
  bool decoding() const { return decoder_.busy(); }
  const std::string& folder() const { return folder_; }
  // Pictures the panel offers, newest first, at most `limit`.
  std::vector<std::string> pictures(size_t limit = 48) const;
  // The panel shows this many at most: their thumbnails all fit the cache's budget.
  static constexpr size_t kShown = 240;
  ThumbnailCache& thumbnails() { return *thumbs_; }

 private:
  void finish(PickResult r);
  void hide_panel();
  std::string folder_;
  Log* log_;
  Engine* engine_ = nullptr;
  ViewRef panel_;  // the panel shown now, if any
  Done done_;
  PickDecoder decoder_;
  std::unique_ptr<ThumbnailCache> thumbs_;
};

}  // namespace quillo
