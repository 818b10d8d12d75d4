#pragma once
// The renderer's shapes: plain and rounded rectangles, borders, soft shadows and fans for any
// transform, textures placed on a local rect, and the plain pixel writes into the software
// surface that make rectangles and opaque copies fast. Draws onto a RenderTarget, inside its
// visible area.

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/render/painter.h"
#include "platform/render/render_target.h"
#include "platform/render/tex_lru.h"

namespace quillo {

class LivePicture;

class Shapes {
 public:
  explicit Shapes(RenderTarget& target);
  ~Shapes();

  void fill_px(const SDL_Rect& r, SDL_Color c);
  // A rectangle written straight into the software surface (which must be set).
  void fill_direct(SDL_Rect r, SDL_Color c);
  // A small convex polygon, pixels whose centres lie inside it; written straight into the
  // software surface when it is set (SDL's blended triangles cost a surface each).
  void convex_px(const SDL_FPoint* pts, int n, SDL_Color c);
  // Axis-aligned rounded rectangle, and the border of one, in pixels.
  void round_rect_px(const SDL_Rect& R, int r, SDL_Color c);
  void ring_px(const SDL_Rect& R, int r, int bw, SDL_Color c);
  // Outline of a rounded rectangle in local units, counter-clockwise; `px_radius` is the
  // radius on screen, which picks how many points a corner gets.
  static std::vector<Vec2> outline(const LRect& r, float radius, float px_radius);
  // A polygon fan for any transform; with a texture, `uv` maps the local rect onto `src`.
  void fan(const Affine& m, const LRect& r, float radius, SDL_Color c, SDL_Texture* tex = nullptr,
           const SDL_FRect* uv = nullptr);
  // A band of width `w` along the inside of a rounded box, for any transform.
  void band(const Affine& m, const LRect& r, float radius, float w, SDL_Color c);

  // What Painter offers of these (painter.h).
  void panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w);
  void shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered, std::span<const SDL_Rect> over = {});
  void placeholder(const Affine& m, const LRect& r, const Ctx& ctx);
  void draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c);

  // Opaque 1:1 copies straight into the software surface; false when they cannot be made so.
  bool copy_direct(SDL_Texture* tex, const SDL_Rect& src, const SDL_Rect& d);
  bool copy_live_direct(const LivePicture& lp, const SDL_Rect& src, const SDL_Rect& d);

  void clear_cache() {
    disc_cache_.clear();
    masks_.clear();
  }
  size_t cache_bytes() const { return disc_cache_.bytes(); }

 private:
  // Opaque fills are plain copies; blending every pixel costs the software renderer dearly.
  void draw_color(SDL_Color c);
  SDL_Texture* disc(int r, int inner);
  SDL_Texture* shadow_texture(int r, int blur);
  // The alpha of a one-colour texture (a disc's, a shadow's), kept to blend it straight into the
  // software surface as SDL's copy of the texture would.
  struct Mask {
    std::vector<uint8_t> a;
    int w = 0, h = 0;
    uint32_t rgb = 0;
  };
  void keep_mask(uint64_t key, const SDL_Surface& s);
  const Mask* mask(uint64_t key) const;
  struct MaskBlend;
  // The blend of a colour under a modulation, made once for the frames that draw it again.
  const MaskBlend& blend_for(uint32_t rgb, SDL_Color mod);
  // Blends `src` of the mask at `dst` (the same size); false when it must go through SDL.
  bool blend_direct(const Mask& m, const MaskBlend& b, const SDL_Rect& src, const SDL_Rect& dst);
  void corners_px(const SDL_Rect& R, int r, SDL_Texture* t, const Mask* mask, SDL_Color c);
  int fan_cuts(const Affine& m, Vec2 mid, const std::vector<Vec2>& pts, SDL_Texture* tex) const;

  RenderTarget& t_;
  std::vector<SDL_Rect> left_, left_next_;  // what of a shadow's piece no opaque paint covers
  TexLru<uint64_t> disc_cache_{64, 64u << 20};  // discs, rings and shadows by size
  std::unordered_map<uint64_t, Mask> masks_;     // their alpha, by the same keys
  struct KnownBlend {
    uint64_t key = ~0ull;
    std::unique_ptr<MaskBlend> blend;
  };
  std::array<KnownBlend, 8> blends_;
  size_t next_blend_ = 0;
};

}  // namespace quillo
