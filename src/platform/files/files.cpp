/*
 * Reads, writes, copies and removes files in a data folder, and reads packaged assets through SDL.
 * The object holds only the two folder names, so each call sees the disk as it stands at that
 * moment. Replacing writes go to a temporary file that is renamed over the target, and the
 * clean-up of leftovers relies on the lock write_atomic holds while writing. write_atomic makes no
 * folders, so ensure_data_dir has to come before the first write into a new data folder.
 */
#include "platform/files/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillo {

namespace {
void set(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}
}  // namespace

Files::Files(std::string data_dir, std::string assets_dir) : data_(std::move(data_dir)), assets_(std::move(assets_dir)) {}

std::string Files::default_data_dir() {
  // SDL's preference path: the app's own storage on a phone, $XDG_DATA_HOME/quillo (else
  // ~/.local/share/quillo) on the desktop. SDL takes an empty XDG_DATA_HOME for the root folder,
  // where the desktop's rule reads it as unset.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only a variable that is set but empty skips SDL; unset and filled ones both go through it.
  if (!(xdg && !*xdg)) {
    if (char* p = SDL_GetPrefPath("", "quillo")) {
      std::string dir = p;
      SDL_free(p);
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      // data_path puts its own slash between folder and name, so trailing ones are stripped above.
      // A relative answer is passed over in favour of the variables below.
      if (!dir.empty() && dir.front() == '/') return dir;
    }
  }
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quillo";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/quillo";
  return "./quillo-data";
}

bool Files::ensure_data_dir(std::string* error) const {
  if (data_.empty()) {
    set(error, "no data folder");
    return false;
  }
  std::error_code ec;
  fs::create_directories(data_, ec);
  // create_directories returns false for a folder that already exists, so only the error code
  // tells of a failure.
  if (ec) {
    set(error, "cannot create " + data_ + ": " + ec.message());
    return false;
  }
  return true;
}

bool Files::exists(const std::string& path) const {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool Files::is_file(const std::string& path) const {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::vector<std::string> Files::list(const std::string& dir) const {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing or unreadable folder gives an empty list; an error midway ends the loop with the
  // entries found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path().string());
  return out;
}

std::optional<std::vector<uint8_t>> Files::read(const std::string& path, std::string* error) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    set(error, "cannot open " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  // One read of the whole file where its size is known (photos are megabytes).
  std::vector<uint8_t> bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) in.clear();  // not seekable: nothing was read, take it as it comes
  else in.seekg(0, std::ios::beg);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // The file may have shrunk since its size was taken: of 1000 expected bytes with 600 read,
    // only the 600 are kept.
    bytes.resize(static_cast<size_t>(in.gcount()));
    in.clear();
  }
  // Whatever is left (a file that grew, or one whose size cannot be told).
  bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    set(error, "cannot read " + path);
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> Files::read_text(const std::string& path, std::string* error) const {
  auto b = read(path, error);
  if (!b) return std::nullopt;
  return std::string(b->begin(), b->end());
}

// The test for two dots looks at the whole name, so "a..b.png" is refused as well as "../b.png".
std::optional<std::vector<uint8_t>> Files::read_asset(const std::string& name, std::string* error) const {
  // Names are relative and stay inside the assets folder.
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) {
    set(error, "not an asset name: " + name);
    return std::nullopt;
  }
  if (assets_.empty()) {
    set(error, "no assets folder");
    return std::nullopt;
  }
  const std::string path = asset_path(name);
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    set(error, "cannot open " + path + ": " + SDL_GetError());
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  const Sint64 size = SDL_RWsize(rw);
  // The size only reserves room: SDL gives a negative one when it cannot tell, and the loop below
  // does not depend on it.
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  uint8_t buf[65536];
  for (;;) {
    const size_t got = SDL_RWread(rw, buf, 1, sizeof buf);
    if (got == 0) break;
    bytes.insert(bytes.end(), buf, buf + got);
  }
  SDL_RWclose(rw);
  return bytes;
}

std::optional<std::string> Files::read_asset_text(const std::string& name, std::string* error) const {
  auto b = read_asset(name, error);
  if (!b) return std::nullopt;
  return std::string(b->begin(), b->end());
}

bool Files::write_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) const {
  if (data_.empty()) {
    set(error, "no data folder");
    return false;
  }
  // A rename replaces the target in one step only within one file system, hence a temporary in the
  // same folder.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    set(error, "cannot write " + tmp + ": " + std::strerror(errno));
    return false;
  }
  // Held until the file is closed: the start-up clean-up leaves a file being written alone.
  ::flock(fd, LOCK_EX);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered: with 10 to go and 4 taken, the next round offers
    // the other 6. EINTR means a signal came before anything was written, so the same piece is
    // tried again.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      set(error, "cannot write " + tmp + ": " + std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a power loss could leave the target's name
  // on an incomplete file.
  if (::fsync(fd) != 0) {
    set(error, "cannot flush " + tmp + ": " + std::strerror(errno));
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    set(error, "cannot replace " + path + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Looks only at direct entries of the data folder, not into its subfolders.
std::vector<std::string> Files::remove_abandoned_temporaries() const {
  std::vector<std::string> removed;
  if (data_.empty()) return removed;
  std::error_code ec;
  for (fs::directory_iterator it(data_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Something must stand before the ending: "a.tmp" (5 characters) goes on, ".tmp" (4) is
    // skipped.
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // The lock is tried without waiting, so a file that write_atomic has locked is left alone. A
    // folder with such a name stays too, as unlink fails on it, and is not reported.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) removed.push_back(name);
    ::close(fd);
  }
  return removed;
}

bool Files::remove(const std::string& path, std::string* error) const {
  if (data_.empty()) {
    set(error, "no data folder");
    return false;
  }
  std::error_code ec;
  // fs::remove returns false without an error code when nothing was there, so a missing file
  // counts as a failure, with no reason appended.
  if (!fs::remove(path, ec) || ec) {
    set(error, "cannot delete " + path + (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  return true;
}

bool Files::rename(const std::string& from, const std::string& to, std::string* error) const {
  if (data_.empty()) {
    set(error, "no data folder");
    return false;
  }
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    set(error, "cannot rename " + from + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace quillo

namespace quillo {

// The source is read whole into memory before the target is touched. Through write_atomic this
// also fails when there is no data folder.
bool Files::copy(const std::string& from, const std::string& to, std::string* error) const {
  auto bytes = read(from, error);
  if (!bytes) return false;
  return write_atomic(to, *bytes, error);
}

bool Files::copy_no_replace(const std::string& from, const std::string& to, std::string* error) const {
  std::error_code ec;
  if (fs::exists(to, ec)) {
    set(error, to + " already exists");
    return false;
  }
  // Read before the target is created, so an unreadable source leaves no empty file behind.
  auto bytes = read(from, error);
  if (!bytes) return false;
  // O_EXCL: a file that appeared meanwhile is not overwritten either.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    set(error, "cannot create " + to + ": " + std::strerror(errno));
    return false;
  }
  // From here on the target is a file this call created, so the failure paths may unlink it
  // without deleting an older one.
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      set(error, "cannot write " + to + ": " + std::strerror(errno));
      ::close(fd);
      ::unlink(to.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) {
    set(error, "cannot write " + to + ": " + std::strerror(errno));
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool Files::create_folder(const std::string& path, std::string* error) const {
  std::error_code ec;
  fs::create_directories(path, ec);
  // A folder that already exists passes, since create_directories sets no error for it.
  if (ec || !fs::is_directory(path, ec)) {
    set(error, "cannot create " + path + (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  return true;
}

}  // namespace quillo
