/*
 * Keeps albums as folders under one root: files lists an album's plain files, and save_png makes
 * the album if needed and writes a picture into it, both only after plain_name has accepted the
 * names.
 */
#include "platform/gallery/gallery.h"

#include <algorithm>
#include <filesystem>

namespace quillo {

namespace fs = std::filesystem;

namespace {
// Album and file names stay single path parts inside the gallery.
bool plain_name(const std::string& n) {
  // Joined to the root, ".." would climb out of it and a name with a slash could reach another
  // folder.
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find('\0') == std::string::npos;
}
}  // namespace

std::vector<std::string> FolderGallery::files(const std::string& album) const {
  std::vector<std::string> out;
  if (!plain_name(album)) return out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(root_) / album, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(it->path().filename().string());
  // Directory entries come in no set order, so the order the interface promises is made here.
  std::sort(out.begin(), out.end());
  return out;
}

bool FolderGallery::save_png(const Picture& picture, const std::string& album, const std::string& file_name,
                             std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!plain_name(album) || !plain_name(file_name)) return fail("not a plain name: " + album + "/" + file_name);
  if (!picture.valid() || picture.empty()) return fail("no picture to save");
  std::error_code ec;
  const fs::path dir = fs::path(root_) / album;
  fs::create_directories(dir, ec);
  if (ec) return fail("cannot make " + dir.string() + ": " + ec.message());
  // A picture with nothing see-through (a picture of the screen) is kept as red, green and blue.
  bool opaque = true;
  // Alpha is every fourth byte, at 3, 7, 11 and so on; the first one other than 255 ends the scan.
  for (size_t k = 3; k < picture.rgba.size() && opaque; k += 4) opaque = picture.rgba[k] == 255;
  if (!quillo::save_png(dir / file_name, picture, !opaque)) return fail("cannot write " + (dir / file_name).string());
  return true;
}

}  // namespace quillo
