/*
 * Picks font files once at construction, then opens faces on demand and owns every TTF_Font it
 * hands out, so callers must not close them. Files are memory-mapped, and faces of any size share
 * their file's mapping. Drawing goes through a bounded cache keyed by weight and size. Measuring
 * borrows from that cache or resizes one spare face per weight, which drawing may later take over.
 */
#include "platform/render/fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quillo {

namespace {
// Bounds only the cached text fonts; the measuring faces and the emoji font are not counted.
constexpr size_t kMaxOpenFonts = 24;

std::string first_existing(const std::vector<std::string>& candidates) {
  for (const auto& p : candidates) {
    std::error_code ec;
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    if (!p.empty() && std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "(nothing)" : out;
}
}  // namespace

FontPaths FontPaths::debian() {
  const std::string noto = "/usr/share/fonts/truetype/noto/";
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  return {{noto + "NotoSans-Regular.ttf", dejavu + "DejaVuSans.ttf"},
          {noto + "NotoSans-Bold.ttf", dejavu + "DejaVuSans-Bold.ttf"},
          {noto + "NotoColorEmoji.ttf"}};
}

FontLibrary::FontLibrary(FontPaths paths) {
  if (TTF_Init() != 0) {
    SDL_Log("fonts: SDL_ttf would not start (%s); no text will be drawn", TTF_GetError());
    return;
  }
  ttf_ready_ = true;
  regular_ = first_existing(paths.regular);
  bold_ = first_existing(paths.bold);
  emoji_path_ = first_existing(paths.emoji);
  if (regular_.empty()) {
    SDL_Log("fonts: no text font found (looked for %s); text will not be drawn", joined(paths.regular).c_str());
  } else if (!paths.regular.empty() && regular_ != paths.regular.front()) {
    SDL_Log("fonts: %s is missing; using %s", paths.regular.front().c_str(), regular_.c_str());
  }
  if (bold_.empty()) {
    SDL_Log("fonts: no bold font found (looked for %s); bold text uses the regular font", joined(paths.bold).c_str());
  } else if (!paths.bold.empty() && bold_ != paths.bold.front()) {
    SDL_Log("fonts: %s is missing; using %s", paths.bold.front().c_str(), bold_.c_str());
  }
  if (emoji_path_.empty())
    SDL_Log("fonts: no emoji font found (looked for %s); emoji will not be drawn", joined(paths.emoji).c_str());
}

FontLibrary::~FontLibrary() {
  // Faces read from the mapped files, so they are closed first, then the library, and the mappings
  // go last.
  for (auto& [key, font] : lru_) TTF_CloseFont(font);
  for (const Sized& m : measuring_)
    if (m.font) TTF_CloseFont(m.font);
  if (emoji_) TTF_CloseFont(emoji_);
  if (ttf_ready_) TTF_Quit();
  for (auto& [path, m] : mapped_)
    if (m.data) munmap(m.data, m.size);
}

TTF_Font* FontLibrary::open(const std::string& path, int size) {
  if (path.empty() || failed_.count(path)) return nullptr;
  // A failed mapping leaves its empty entry behind, so later opens of that path go straight to
  // TTF_OpenFont.
  auto [it, fresh] = mapped_.try_emplace(path);
  if (fresh) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // SDL_RWFromConstMem takes its length as an int, hence the upper bound on the size.
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT32_MAX) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) it->second = {p, static_cast<size_t>(st.st_size)};
    }
    // The mapping stays valid after its descriptor is closed.
    if (fd >= 0) ::close(fd);
  }
  const Mapped& m = it->second;
  // A file that cannot be mapped is opened the usual way (and its error told).
  TTF_Font* f = m.data ? TTF_OpenFontRW(SDL_RWFromConstMem(m.data, static_cast<int>(m.size)), 1, size)
                       : TTF_OpenFont(path.c_str(), size);
  if (!f) {
    SDL_Log("fonts: cannot open %s (%s)", path.c_str(), TTF_GetError());
    // One failure bars the path at every size, and a barred bold path makes later bold requests
    // use regular.
    failed_.insert(path);
  }
  return f;
}

TTF_Font* FontLibrary::text(int pixel_size, bool bold) {
  if (!ttf_ready_) return nullptr;
  pixel_size = std::clamp(pixel_size, 1, kMaxPixelSize);
  // Settled before the key is made, so bold requests without a bold font share the regular
  // entries: (20, bold) looks up {false, 20}.
  if (bold && (bold_.empty() || failed_.count(bold_))) bold = false;
  const Key key{bold, pixel_size};
  if (auto it = open_.find(key); it != open_.end()) {
    // Splicing keeps list iterators valid, so the map entry needs no update.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }
  // The measuring font at this size, as fitting left it, is kept rather than another opened.
  Sized& m = measuring_[bold ? 1 : 0];
  TTF_Font* f = nullptr;
  if (m.font && m.size == pixel_size) {
    // Ownership moves to the cache and the slot is emptied, or the font would be closed twice.
    // After measuring at 40, 30 and 24, text at 24 takes this face; the next size not in the cache
    // makes measuring open another.
    f = std::exchange(m.font, nullptr);
  } else {
    f = open(bold ? bold_ : regular_, pixel_size);
    if (!f && bold) return text(pixel_size, false);
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  }
  lru_.emplace_front(key, f);
  open_[key] = lru_.begin();
  // The new font is at the front and cannot be the one evicted, but pointers returned earlier can
  // be closed here.
  while (lru_.size() > kMaxOpenFonts) {
    TTF_CloseFont(lru_.back().second);
    open_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return f;
}

TTF_Font* FontLibrary::measuring(int pixel_size, bool bold) {
  if (!ttf_ready_) return nullptr;
  pixel_size = std::clamp(pixel_size, 1, kMaxPixelSize);
  if (bold && (bold_.empty() || failed_.count(bold_))) bold = false;
  // Measuring leaves the cache's order of use untouched.
  if (auto it = open_.find(Key{bold, pixel_size}); it != open_.end()) return it->second->second;
  Sized& m = measuring_[bold ? 1 : 0];
  if (!m.font) {
    m.font = open(bold ? bold_ : regular_, pixel_size);
    if (!m.font) return bold ? measuring(pixel_size, false) : nullptr;
    TTF_SetFontHinting(m.font, TTF_HINTING_LIGHT);
    m.size = pixel_size;
  }
  if (m.size != pixel_size) {
    // If the face cannot be resized, a cached font of that size is used and the slot keeps its old
    // size.
    if (TTF_SetFontSize(m.font, pixel_size) != 0) return text(pixel_size, bold);
    m.size = pixel_size;
  }
  return m.font;
}

TTF_Font* FontLibrary::emoji() {
  if (!ttf_ready_) return nullptr;
  if (!emoji_tried_) {
    // Set before opening, so a missing or broken emoji font is tried just once.
    emoji_tried_ = true;
    emoji_ = open(emoji_path_, kEmojiSize);
  }
  return emoji_;
}

}  // namespace quillo
