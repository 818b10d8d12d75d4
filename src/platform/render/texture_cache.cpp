#include "platform/render/texture_cache.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"
#include "platform/render/picture_pixels.h"
#include "platform/text/utf8.h"
#include "platform/threads/workers.h"

namespace quillo {

namespace {

// A picture name must stay inside the assets folder.
bool safe_picture_name(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name.front() == '/' || name.front() == '\\') return false;
  const std::filesystem::path p(name);
  if (p.has_root_path()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

TextureCache::TextureCache(RenderTarget& target, std::filesystem::path a, FontPaths f)
    : fonts(std::move(f)), t_(target), assets(std::move(a)) {}

TextureCache::~TextureCache() {
  for (auto& [p, e] : lives) release(e.tex);
}

void TextureCache::clear() {
  text_cache.clear();
  emoji_cache.clear();
  missing_pictures.clear();
  scaled_cache.clear();
  photo_cache.clear();
  for (auto& [p, e] : lives) release(e.tex);
  lives.clear();
  packaged.clear();
  packaged_order.clear();
  packaged_bytes = 0;
}

size_t TextureCache::other_texture_bytes() const {
  size_t live = 0;
  for (const auto& [p, e] : lives) live += e.tex.bytes;
  return text_cache.bytes() + emoji_cache.bytes() + scaled_cache.bytes() + live;
}

// ---- textures

SDL_Texture* TextureCache::texture_from(SDL_Surface* s) {
  SDL_Surface* use = s;
  if (s->w > t_.max_tex_w || s->h > t_.max_tex_h) {  // too big for this renderer: scale down first
    const float k = std::min(static_cast<float>(t_.max_tex_w) / static_cast<float>(s->w), static_cast<float>(t_.max_tex_h) / static_cast<float>(s->h));
    use = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, static_cast<int>(static_cast<float>(s->w) * k)),
                                         std::max(1, static_cast<int>(static_cast<float>(s->h) * k)), 32, s->format->format);
    if (!use || SDL_SoftStretchLinear(s, nullptr, use, nullptr) != 0) {
      if (use) SDL_FreeSurface(use);
      return nullptr;
    }
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(t_.sdl, use);
  if (use != s) SDL_FreeSurface(use);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

// A texture that keeps its source surface (taken over, converted to ARGB8888).
CachedTex TextureCache::keep(SDL_Surface* s, std::string key) {
  CachedTex out;
  if (!s) return out;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!c) return out;
    s = c;
  }
  out.tex = texture_from(s);
  if (!out.tex) {
    SDL_FreeSurface(s);
    return out;
  }
  SDL_QueryTexture(out.tex, nullptr, nullptr, &out.w, &out.h);
  out.surface = s;
  out.key = std::move(key);
  out.bytes = (static_cast<size_t>(out.w) * static_cast<size_t>(out.h) + static_cast<size_t>(s->w) * static_cast<size_t>(s->h)) * 4;
  return out;
}

// The picture scaled to w × h pixels: drawn 1:1, which software renderers do far faster
// than a scaled, filtered copy.
const CachedTex* TextureCache::scaled(const CachedTex& t, int w, int h) {
  if (!t.surface || t.key.empty() || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
  const std::string key = t.key + '@' + std::to_string(w) + 'x' + std::to_string(h);
  if (CachedTex* c = scaled_cache.find(key)) return c->tex ? c : nullptr;
  CachedTex out;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s && SDL_SoftStretchLinear(t.surface, nullptr, s, nullptr) == 0) {
    out.tex = SDL_CreateTextureFromSurface(t_.sdl, s);
    if (out.tex) SDL_SetTextureBlendMode(out.tex, SDL_BLENDMODE_BLEND);
    out.w = w, out.h = h;
    out.bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  }
  if (s) SDL_FreeSurface(s);
  CachedTex* c = scaled_cache.put(key, out);
  return c->tex ? c : nullptr;
}

// A packaged picture by name, decoded on first use and then shared; nullptr when missing.
std::shared_ptr<const Picture> TextureCache::packaged_picture(const std::string& name) {
  if (auto it = packaged.find(name); it != packaged.end()) {
    packaged_order.splice(packaged_order.begin(), packaged_order, it->second.order);
    return it->second.pic;
  }
  if (missing_pictures.count(name)) return nullptr;
  std::string why = "no such file";
  if (safe_picture_name(name)) {
    std::vector<std::filesystem::path> tries;
    const std::string ext = std::filesystem::path(name).extension().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") tries.push_back(assets / name);
    for (const char* e : {".png", ".jpg", ".jpeg"}) tries.push_back(assets / (name + e));
    for (const auto& path : tries) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) continue;
      std::string error;
      auto pic = load_picture_file(path, &error);
      if (!pic) {
        why = error.empty() ? "unreadable" : error;
        break;
      }
      auto shared = std::make_shared<const Picture>(std::move(*pic));
      packaged_bytes += shared->rgba.size();
      packaged_order.push_front(name);
      packaged[name] = {shared, packaged_order.begin()};
      while (packaged_bytes > kPackagedBudget && packaged_order.size() > 1) {
        auto last = packaged.find(packaged_order.back());
        packaged_bytes -= last->second.pic->rgba.size();
        packaged.erase(last);
        packaged_order.pop_back();
      }
      return shared;
    }
  } else {
    why = "name leaves the assets folder";
  }
  missing_pictures.insert(name);
  SDL_Log("render: missing picture %s (%s)", text::sanitize(name).c_str(), why.c_str());
  return nullptr;
}

uint64_t TextureCache::source_id(const std::shared_ptr<const void>& p) {
  Source& s = sources[p.get()];
  if (s.id == 0 || s.owner.expired()) s = {p, ++next_source_id};
  return s.id;
}

// Forgets pictures whose owners let go, with every copy made of them.
void TextureCache::sweep_sources() {
  std::vector<uint64_t> dead;
  for (auto it = sources.begin(); it != sources.end();) {
    if (it->second.owner.expired()) {
      dead.push_back(it->second.id);
      it = sources.erase(it);
    } else {
      ++it;
    }
  }
  if (!dead.empty()) {
    std::sort(dead.begin(), dead.end());
    photo_cache.erase_if([&](const PictureKey& k) { return std::binary_search(dead.begin(), dead.end(), k.id); });
  }
  for (auto it = lives.begin(); it != lives.end();) {
    if (it->second.owner.expired()) {
      release(it->second.tex);
      it = lives.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs on any thread: touches only the job's own memory and `scratch`.
void TextureCache::fill_copy(CopyJob& j, ScaleScratch& scratch) {
  const Picture& p = *j.pic;
  const int w = j.key.w, h = j.key.h;
  const SDL_Rect crop = j.key.crop;
  auto* out = static_cast<uint8_t*>(j.pixels);
  if (crop.w == w && crop.h == h) {
    if (crop.x < 0 || crop.y < 0 || crop.w <= 0 || crop.h <= 0 || crop.x > p.width - crop.w || crop.y > p.height - crop.h) return;
    // Our rows run bottom up: the crop's last row is the first in memory.
    const size_t stride = static_cast<size_t>(p.width) * 4;
    const uint8_t* src = p.rgba.data() + static_cast<size_t>(p.height - crop.y - crop.h) * stride + static_cast<size_t>(crop.x) * 4;
    j.opaque = to_argb_rows(src, w, h, stride, out, j.pitch, j.key.radius);
  } else {
    const std::optional<bool> opaque =
        scaled_argb_rows(p.rgba.data(), p.width, p.height, {crop.x, crop.y, crop.w, crop.h}, w, h, out, j.pitch, j.key.radius, scratch);
    if (!opaque) return;
    j.opaque = *opaque;
  }
  j.ok = true;
}

// Makes the copies, spread over a few threads when there are several (a board of photos
// shown for the first time). Textures are made and handed over on this thread; each copy is
// filled by a helper as soon as its texture is made.
void TextureCache::make_copies(std::vector<CopyJob>& jobs) {
  // A new texture's memory has just been cleared, so it is still in the cache: only a few are
  // made ahead of the copies filled (this thread fills copies meanwhile), else each would be
  // read back from memory to be filled.
  constexpr size_t kAhead = 3;
  if (jobs.size() >= 4 && !copiers) copiers = std::make_unique<WorkerPool>(std::min(usable_cpus(), 8u) - 1);
  WorkerPool* pool = jobs.size() >= 4 && copiers && copiers->threads() > 0 ? copiers.get() : nullptr;
  std::vector<ScaleScratch> scratch(pool ? pool->threads() + 1 : 1);
  for (CopyJob& j : jobs) {
    j.tex = SDL_CreateTexture(t_.sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, j.key.w, j.key.h);
    if (j.tex && SDL_LockTexture(j.tex, nullptr, &j.pixels, &j.pitch) != 0) {
      SDL_DestroyTexture(j.tex);
      j.tex = nullptr;
    }
    if (j.tex && pool) {
      pool->post([&j, &scratch](unsigned worker) { fill_copy(j, scratch[worker]); });
      pool->wait_until(kAhead);
    }
  }
  if (pool) {
    pool->wait();
  } else {
    for (CopyJob& j : jobs)
      if (j.tex) fill_copy(j, scratch[0]);
  }
  for (CopyJob& j : jobs) {
    CachedTex out;
    if (j.tex) {
      SDL_UnlockTexture(j.tex);
      if (j.ok) {
        SDL_SetTextureBlendMode(j.tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(j.tex, SDL_ScaleModeLinear);
        out = {j.tex, j.key.w, j.key.h, static_cast<size_t>(j.key.w) * static_cast<size_t>(j.key.h) * 4, 0, nullptr, {},
               j.opaque && j.key.radius == 0, j.opaque};
      } else {
        SDL_DestroyTexture(j.tex);
      }
    }
    if (!out.tex) t_.log_once(std::string("render: cannot make a picture copy (") + SDL_GetError() + ")");
    ++counts.picture_copies;
    photo_cache.put(j.key, out);  // a failure too, so it is not tried every frame
  }
}

const CachedTex* TextureCache::drawn_copy(uint64_t id, const Picture& p, SDL_Rect crop, int w, int h, int radius) {
  const PictureKey key{id, w, h, radius, crop};
  if (CachedTex* c = photo_cache.find(key)) return c->tex ? c : nullptr;
  // The job shares the picture without owning it: it is done before this call returns.
  std::vector<CopyJob> one(1);
  one[0].key = key;
  one[0].pic = std::shared_ptr<const Picture>(std::shared_ptr<const Picture>{}, &p);
  make_copies(one);
  CachedTex* c = photo_cache.find(key);
  return c && c->tex ? c : nullptr;
}

// The whole picture as one texture (scaled down to what the renderer takes), for drawing it
// turned, animated or cut by a fill amount.
const CachedTex* TextureCache::whole_picture(uint64_t id, const Picture& p) {
  int w = p.width, h = p.height;
  if (w > t_.max_tex_w || h > t_.max_tex_h) {  // too big for this renderer: scaled down
    const float k = std::min(static_cast<float>(t_.max_tex_w) / static_cast<float>(w), static_cast<float>(t_.max_tex_h) / static_cast<float>(h));
    w = std::max(1, static_cast<int>(static_cast<float>(w) * k));
    h = std::max(1, static_cast<int>(static_cast<float>(h) * k));
  }
  return drawn_copy(id, p, {0, 0, p.width, p.height}, w, h, 0);
}

// One streaming texture per live picture, filled again only when its version moved.
const CachedTex* TextureCache::live_texture(const std::shared_ptr<LivePicture>& lp) {
  Live& e = lives[lp.get()];
  if (e.owner.expired() || e.owner.lock() != lp) {
    release(e.tex);
    e = Live{lp, {}, 0, false};
  }
  if (lp->empty()) return nullptr;
  if (!e.tex.tex) {
    if (lp->width() > t_.max_tex_w || lp->height() > t_.max_tex_h) {
      t_.log_once("render: live picture too big for this renderer (" + std::to_string(lp->width()) + "x" + std::to_string(lp->height()) + ")");
      return nullptr;
    }
    e.tex.tex = SDL_CreateTexture(t_.sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, lp->width(), lp->height());
    if (!e.tex.tex) {
      t_.log_once(std::string("render: cannot make a live picture texture (") + SDL_GetError() + ")");
      return nullptr;
    }
    SDL_SetTextureScaleMode(e.tex.tex, SDL_ScaleModeLinear);
    e.tex.w = lp->width(), e.tex.h = lp->height();
    e.tex.bytes = lp->byte_size();
    e.uploaded = false;
  }
  if (!e.uploaded || e.version != lp->version()) {
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(e.tex.tex, nullptr, &dst, &pitch) == 0) {
      to_argb_rows(lp->pixels().data(), lp->width(), lp->height(), static_cast<size_t>(lp->width()) * 4, static_cast<uint8_t*>(dst), pitch, 0);
      SDL_UnlockTexture(e.tex.tex);
      ++counts.live_uploads;
    }
    e.version = lp->version();
    e.uploaded = true;
  }
  e.tex.opaque = lp->opaque;
  return &e.tex;
}

const CachedTex* TextureCache::emoji_texture(const std::string& e) {
  if (CachedTex* c = emoji_cache.find(e)) return c;
  const std::string clean = text::sanitize(e);
  SDL_Surface* s = nullptr;
  if (TTF_Font* f = fonts.emoji()) s = TTF_RenderUTF8_Blended(f, clean.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) {  // no emoji font: draw whatever the text font has for it
    TextRequest req;
    req.px = FontLibrary::kEmojiSize;
    req.color = Color::hex(0x22223B);
    s = render_text_block(fonts, clean, req).surface;
  }
  CachedTex t = keep(s, "e:" + e);
  if (!t.tex) t_.log_once("render: cannot draw emoji " + clean);
  return emoji_cache.put(e, t);  // an empty entry too, so a failure is not retried every frame
}

const CachedTex* TextureCache::text_texture(const std::string& text, const TextRequest& req) {
  std::string key = text;
  key.push_back('\0');
  key += std::to_string(req.px) + '/' + std::to_string(req.min_px) + '/' + std::to_string(req.box_w) + '/' + std::to_string(req.box_h) + '/' +
         std::to_string(req.color.r) + ',' + std::to_string(req.color.g) + ',' + std::to_string(req.color.b) +
         (req.bold ? "b" : "r") + (req.wrap ? "w" : "n") + (req.fit ? "f" : "o") + static_cast<char>('0' + static_cast<int>(req.align));
  if (CachedTex* c = text_cache.find(key)) return c->tex ? c : nullptr;
  TextBlock b = render_text_block(fonts, text, req);
  CachedTex t;
  if (b.surface) {
    t.tex = texture_from(b.surface);
    t.w = b.surface->w, t.h = b.surface->h;
    t.bytes = static_cast<size_t>(t.w) * static_cast<size_t>(t.h) * 4;
    t.line_h = b.line_h;
    SDL_FreeSurface(b.surface);
  }
  CachedTex* out = text_cache.put(key, t);
  return out->tex ? out : nullptr;
}

}  // namespace quillo
