#pragma once
// The image picker: the student chooses one picture stored on the device, without cropping.
// The answer arrives on the main thread: a path with the picture orientation, an error, or a
// cancel.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/view.h"

namespace quillo {

struct PickResult {
  enum class Kind { picked, error, cancelled } kind = Kind::cancelled;
  std::string path;
  int orientation = 0;  // up 0, down 1, left 2, right 3, mirrored variants 4 to 7
  std::string error;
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
  PanelImagePicker(std::string folder, Log* log);
  ~PanelImagePicker() override;
  void set_engine(Engine* e) { engine_ = e; }
  void open(Done done) override;
  bool is_open() const override { return static_cast<bool>(done_); }
  void close() override;
  void drop(const std::string& path) override;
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
  std::unique_ptr<ThumbnailCache> thumbs_;
};

}  // namespace quillo
