#pragma once
// The device's gallery: albums of pictures the student keeps, and the permission to write there.
// On the desktop an album is a folder under the user's pictures folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo {

class Gallery {
 public:
  enum class Permission { granted, denied, should_ask };
  virtual ~Gallery() = default;
  virtual Permission permission() const = 0;
  // Asks the student where the platform does; the answer, or the standing one.
  virtual Permission request_permission() = 0;
  // Names of the files of an album, sorted; empty when it does not exist.
  virtual std::vector<std::string> files(const std::string& album) const = 0;
  // Writes a picture as PNG into an album (made when missing); false with a reason otherwise.
  virtual bool save_png(const Picture& picture, const std::string& album, const std::string& file_name,
                        std::string* error = nullptr) = 0;
};

// Albums as folders under `root`: the pictures folder ($XDG_PICTURES_DIR, ~/Pictures, the
// pictures_folder setting or --pictures DIR).
class FolderGallery : public Gallery {
 public:
  explicit FolderGallery(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  Permission permission() const override { return Permission::granted; }
  Permission request_permission() override { return Permission::granted; }
  std::vector<std::string> files(const std::string& album) const override;
  bool save_png(const Picture& picture, const std::string& album, const std::string& file_name,
                std::string* error = nullptr) override;

 private:
  std::string root_;
};

// A folder gallery whose permission answer is given (tests, the headless driver).
class ScriptedGallery : public FolderGallery {
 public:
  using FolderGallery::FolderGallery;
  Permission answer = Permission::granted;
  // What the student answers when asked; the answer then stands. Unset: the standing answer.
  std::optional<Permission> on_request;
  int asked = 0;
  Permission permission() const override { return answer; }
  Permission request_permission() override {
    ++asked;
    if (on_request) answer = *on_request;
    return answer;
  }
  bool save_png(const Picture& picture, const std::string& album, const std::string& file_name,
                std::string* error = nullptr) override {
    if (answer != Permission::granted) {
      if (error) *error = "no permission to write to the gallery";
      return false;
    }
    return FolderGallery::save_png(picture, album, file_name, error);
  }
};

// Reads what is on the screen now (the rendered frame), bottom row first, without alpha.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual std::optional<Picture> capture() = 0;
};

class FunctionCapture : public ScreenCapture {
 public:
  explicit FunctionCapture(std::function<std::optional<Picture>()> fn) : fn_(std::move(fn)) {}
  std::optional<Picture> capture() override { return fn_ ? fn_() : std::nullopt; }

 private:
  std::function<std::optional<Picture>()> fn_;
};

}  // namespace quillo
