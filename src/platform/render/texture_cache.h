#pragma once
// The renderer's textures, made once and kept while they are drawn: text blocks, emoji and
// their scaled copies, packaged pictures decoded once and shared, pictures at the size and
// shape they are drawn (made on worker threads when a frame lacks several), and one streaming
// texture per live picture. Everything sits under a budget, the least recently drawn going
// first.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/fonts.h"
#include "platform/render/painter.h"
#include "platform/render/render_target.h"
#include "platform/render/tex_lru.h"
#include "platform/render/text_layout.h"

namespace quillo {

class WorkerPool;
struct ScaleScratch;

class TextureCache {
 public:
  TextureCache(RenderTarget& target, std::filesystem::path assets, FontPaths fonts);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  FontLibrary fonts;

  // A text block as laid out by `req`; nullptr when nothing can be drawn.
  const CachedTex* text_texture(const std::string& text, const TextRequest& req);
  const CachedTex* emoji_texture(const std::string& e);
  // A copy of a texture with pixels (emoji) at a drawn size; nullptr when it cannot be made.
  const CachedTex* scaled(const CachedTex& t, int w, int h);
  // A packaged picture by name, decoded on first use and then shared; nullptr when missing.
  std::shared_ptr<const Picture> packaged_picture(const std::string& name);
  // The number a picture is told apart by in the caches.
  uint64_t source_id(const std::shared_ptr<const void>& p);
  // Forgets pictures whose owners let go, with every copy made of them.
  void sweep_sources();

  // A picture at its drawn size and shape, made now when it is not held yet.
  const CachedTex* drawn_copy(uint64_t id, const Picture& p, SDL_Rect crop, int w, int h, int radius);
  // The whole picture as one texture (scaled down to what the renderer takes).
  const CachedTex* whole_picture(uint64_t id, const Picture& p);
  // One streaming texture per live picture, filled again only when its version moved.
  const CachedTex* live_texture(const std::shared_ptr<LivePicture>& lp);

  // A drawn-size copy to make: the picture's `crop` (texture rows, top first) at w × h pixels
  // with its corners cut to the key's radius. Drawn 1:1, which software renderers do far faster
  // than a scaled, filtered copy, and it holds only the pixels shown.
  struct CopyJob {
    PictureKey key;
    std::shared_ptr<const Picture> pic;
    SDL_Texture* tex = nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    bool ok = false, opaque = false;  // opaque: the source's pixels, before any corner is cut
  };
  // Makes the copies, spread over a few threads when there are several, and keeps them (a
  // failed one too, so it is not tried every frame).
  void make_copies(std::vector<CopyJob>& jobs);
  // A copy made before (an empty entry when it failed); nullptr when there is none.
  CachedTex* find_copy(const PictureKey& key) { return photo_cache.find(key); }

  // Forgets every texture and decoded picture.
  void clear();
  // Bytes that pictures at their drawn size may take before the least recently drawn go.
  void set_picture_budget(size_t bytes) { photo_cache.set_max_bytes(bytes); }

  struct Counts {
    long long live_uploads = 0;    // live picture frames sent to their texture
    long long picture_copies = 0;  // drawn-size copies made
  };
  const Counts& counts_so_far() const { return counts; }
  size_t picture_bytes() const { return photo_cache.bytes(); }
  size_t picture_textures() const { return photo_cache.size(); }
  size_t packaged_bytes_held() const { return packaged_bytes; }
  // Every texture held but the pictures at their drawn size.
  size_t other_texture_bytes() const;

 private:
  SDL_Texture* texture_from(SDL_Surface* s);
  CachedTex keep(SDL_Surface* s, std::string key);
  static void fill_copy(CopyJob& j, ScaleScratch& scratch);

  RenderTarget& t_;
  std::filesystem::path assets;

  TexLru<std::string> text_cache{768, 96u << 20};
  TexLru<std::string> emoji_cache{256, 64u << 20};
  TexLru<std::string> scaled_cache{256, 128u << 20};  // emoji at the pixel size they are drawn
  // Pictures at the pixel size and shape they are drawn (and whole, for turned or moving ones),
  // under one budget: the least recently drawn go first.
  TexLru<PictureKey, PictureKeyHash> photo_cache{1u << 16, 192u << 20};

  // Pictures are told apart by the object holding them, which a number stands for: a picture
  // freed and another made at its address get different numbers, so no stale copy is shown.
  struct Source {
    std::weak_ptr<const void> owner;
    uint64_t id = 0;
  };
  std::unordered_map<const void*, Source> sources;
  uint64_t next_source_id = 0;

  struct Live {
    std::weak_ptr<LivePicture> owner;
    CachedTex tex;
    uint64_t version = 0;
    bool uploaded = false;
  };
  std::unordered_map<const LivePicture*, Live> lives;

  // Packaged pictures, decoded once and shared by every view that shows them.
  // Those not shown for longest are let go past a budget (their drawn copies go with them).
  struct Packaged {
    std::shared_ptr<const Picture> pic;
    std::list<std::string>::iterator order;
  };
  std::unordered_map<std::string, Packaged> packaged;
  std::list<std::string> packaged_order;  // most recently shown first
  size_t packaged_bytes = 0;
  static constexpr size_t kPackagedBudget = 96u << 20;
  std::set<std::string> missing_pictures;  // logged once, not looked for again

  Counts counts;
  std::unique_ptr<WorkerPool> copiers;  // fill picture copies; made when first needed
};

}  // namespace quillo
