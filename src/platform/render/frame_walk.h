#pragma once
// One frame: the tree walked twice, first to plan (what each view paints, what changed, which
// copies the frame needs), then to paint the parts of the screen that changed, each view's
// facets drawing through this Painter. The parts it draws with: shapes.h, texture_cache.h,
// repaint_plan.h.

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/fonts.h"
#include "platform/render/live_corners.h"
#include "platform/render/painter.h"
#include "platform/render/render_target.h"
#include "platform/render/repaint_plan.h"
#include "platform/render/shapes.h"
#include "platform/render/texture_cache.h"

namespace quillo {

class FacetKind;
class FacetList;
class World;

class FrameWalk final : public Painter {
 public:
  FrameWalk(SDL_Renderer* r, std::filesystem::path assets, FontPaths fonts)
      : target(r), shapes(target), cache(target, std::move(assets), std::move(fonts)) {}

  // Paints what changed since the last frame (all of it when `full`); false when nothing had.
  bool frame(const std::vector<View*>& roots, Color bg, bool full);

  RenderTarget target;
  Shapes shapes;
  TextureCache cache;
  RepaintPlan plan;
  const World* world = nullptr;  // the active scene's 3D layer, drawn in place of its root view
  // Fitting a text into its box does not go below this by shrinking whole words (it splits a
  // long word instead); set per scene from its layout, a phone's until then.
  float smallest_units = kPhoneSmallestTextUnits;
  long long frames_drawn = 0, frames_skipped = 0;
  double last_drawn_fraction = 0;

  // ---- Painter: where
  bool measuring() const override { return target.measuring; }
  SDL_Renderer* renderer() const override { return target.sdl; }
  bool writes_direct() const override { return target.direct != nullptr; }
  Vec2 screen() const override { return {target.W, target.H}; }
  SDL_Rect visible_area() const override { return target.visible_area(); }
  SDL_FPoint to_sdl(Vec2 p) const override { return target.to_sdl(p); }
  SDL_Rect snap(const Affine& m, const LRect& r) const override { return target.snap(m, r); }
  SDL_Rect bounds(const Affine& m, const LRect& r) const override { return target.bounds(m, r); }
  void log_once(const std::string& line) override { target.log_once(line); }

  // ---- Painter: shapes
  void fill_px(const SDL_Rect& r, SDL_Color c) override { shapes.fill_px(r, c); }
  void panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w) override {
    shapes.panel(m, r, radius, fill, border, border_w);
  }
  void shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered,
              std::span<const SDL_Rect> over = {}) override {
    shapes.shadow(m, r, radius, alpha, covered, over);
  }
  void placeholder(const Affine& m, const LRect& r, const Ctx& ctx) override { shapes.placeholder(m, r, ctx); }
  void convex_px(const SDL_FPoint* pts, int n, SDL_Color c) override { shapes.convex_px(pts, n, c); }

  // ---- Painter: text
  LRect text(const std::string& s, const TextStyle& st, const Affine& m, const Affine& base, const LRect& box,
             const Ctx& ctx) override;

  // ---- Painter: pictures and textures
  void draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c) override {
    shapes.draw_texture(t, src, m, dst, radius, c);
  }
  const CachedTex* emoji_texture(const std::string& e) override { return cache.emoji_texture(e); }
  const CachedTex* scaled(const CachedTex& t, int w, int h) override { return cache.scaled(t, w, h); }
  std::shared_ptr<const Picture> packaged_picture(const std::string& name) override { return cache.packaged_picture(name); }
  uint64_t source_id(const std::shared_ptr<const void>& p) override { return cache.source_id(p); }
  const CachedTex* drawn_copy(uint64_t id, const Picture& p, SDL_Rect crop, int w, int h, int radius) override {
    return cache.drawn_copy(id, p, crop, w, h, radius);
  }
  const CachedTex* whole_picture(uint64_t id, const Picture& p) override { return cache.whole_picture(id, p); }
  const CachedTex* live_texture(const std::shared_ptr<LivePicture>& lp) override { return cache.live_texture(lp); }
  void copy_unhidden(const View& v, const CachedTex& t, const SDL_Rect& R, int radius) override;
  bool copy_live_direct(const LivePicture& lp, const SDL_Rect& src, const SDL_Rect& d) override {
    return shapes.copy_live_direct(lp, src, d);
  }
  bool copy_live_rounded(const std::shared_ptr<LivePicture>& lp, const SDL_Rect& src, const SDL_Rect& d, int radius) override;
  const std::vector<SDL_Rect>& uncovered(const View& v, const SDL_Rect& R) override { return plan.unhidden(v, R); }

  // ---- Painter: planning
  Hasher& hash() override { return plan.hash(); }
  void extend_area(const SDL_Rect& r) override { plan.extend_area(r); }
  void take_part_in_covering(const View& v) override { plan.take_part_in_covering(v); }
  void plan_copy(const View& v, const PictureKey& key, std::shared_ptr<const Picture> pic, const SDL_Rect& R,
                 bool solid) override {
    plan.plan_copy(v, key, std::move(pic), R, visible_area(), solid);
  }
  void add_solid(const SDL_Rect& r) override { plan.add_solid(r, visible_area()); }
  void add_piece(const SDL_Rect& r, uint64_t what) override { plan.add_piece(r, what); }

 private:
  // Background, then the roots, then what paints on top, inside target.damage.
  void paint_area(const std::vector<View*>& roots, Color bg);
  // One view and its children, planned or painted.
  void draw_view(View& v, const Ctx& parent, int depth);
  void draw_shown_view(View& v, const Ctx& parent, int depth);
  // A view that is not shown gets its texts made, painted into an empty clip, in the frames
  // before it shows: a panel that opens then does not shape all its texts in one frame.
  void warm_hidden(View& v, const Ctx& parent, int depth);
  bool warm_time_left() const;
  struct Hidden {
    View* v;
    Ctx parent;
    int depth;
  };
  std::vector<Hidden> hidden;  // this frame's views not shown, warmed after it is painted
  bool collect_hidden = false;
  bool warm_stopped = false;
  std::unordered_map<const View*, size_t> warmed_texts;  // what each hidden text was made for
  // The view's own facets, in their layers (when planning: what they will paint, and where).
  void paint_facets(const View& v, const FacetList& kinds, PaintArgs& a);

  CornerKeeper live_corners;
  // What paints over everything after the tree (open lists), with the kind that paints it.
  struct OnTop {
    View* v;
    const FacetKind* kind;
  };
  std::vector<OnTop> on_top;
  int last_w = -1, last_h = -1;
  Color last_bg{};
  bool depth_logged = false;
  bool warming = false;
  uint64_t frame_began = 0;
};

}  // namespace quillo
