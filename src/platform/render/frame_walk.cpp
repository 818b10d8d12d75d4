#include "platform/render/frame_walk.h"

#include <algorithm>
#include <cmath>

#include "platform/picture/live_picture.h"
#include "platform/render/text_layout.h"
#include "platform/scene/facet.h"
#include "platform/world/world_renderer.h"

namespace quillo {

namespace {

constexpr int kMaxDepth = 256;  // deeper trees are cut off rather than risking the stack
// Texts of hidden views are made only while the frame has cost less than this.
constexpr double kWarmUntilMs = 9.0;

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.tx) &&
         std::isfinite(m.ty);
}

LRect box_of(const View& v) {
  const Vec2 bs = v.box_size();
  return {-v.pivot.x * bs.x, -v.pivot.y * bs.y, (1 - v.pivot.x) * bs.x, (1 - v.pivot.y) * bs.y};
}

}  // namespace
// Draws text in a local box; `base` is the view's own transform (without effects), which picks
// the pixel size, so an animated scale does not re-render the text each frame. Returns the
// local rect the text took (empty when nothing was drawn).
LRect FrameWalk::text(const std::string& s, const TextStyle& st, const Affine& m, const Affine& base, const LRect& box,
                      const Ctx& ctx) {
  if (s.empty() || box.empty()) return {};
  const float sx = std::max(1e-4f, base.scale_x()), sy = std::max(1e-4f, base.scale_y());
  TextRequest req;
  req.px = std::clamp(px(st.size * sy), 1, FontLibrary::kMaxPixelSize);
  req.bold = st.bold;
  req.color = st.color;
  req.align = st.align;
  req.wrap = st.wrap;
  req.fit = st.fit;
  const int bw = px_floor(box.w() * sx + 0.01f), bh = px_floor(box.h() * sy + 0.01f);
  req.box_w = st.wrap || st.fit ? std::max(1, bw) : 0;
  req.box_h = st.fit ? std::max(1, bh) : 0;
  req.min_px = px(smallest_units * sy);
  const CachedTex* t = cache.text_texture(s, req);
  if (!t) return {};
  float w = static_cast<float>(t->w) / sx;
  const float h = static_cast<float>(t->h) / sy;
  SDL_Rect src{0, 0, t->w, t->h};
  if (st.keep_end && w > box.w()) {
    const int keep = std::max(1, bw);
    src = {t->w - keep, 0, keep, t->h};
    w = static_cast<float>(keep) / sx;
  }
  const float x = st.align == HAlign::left ? box.l : st.align == HAlign::right ? box.r - w : box.centre().x - w / 2;
  const float y = st.valign == VAlign::top ? box.t - h : st.valign == VAlign::bottom ? box.b : box.centre().y - h / 2;
  const LRect dst{x, y, x + w, y + h};
  const Color c{255, 255, 255, st.color.a};
  shapes.draw_texture(*t, src, m, dst, 0, sdl_color(c, ctx));
  return dst;
}

// Copies a drawn-size picture 1:1 at R, leaving out what opaque pictures drawn later cover.
void FrameWalk::copy_unhidden(const View& v, const CachedTex& t, const SDL_Rect& R, int radius) {
  const std::vector<SDL_Rect>& pieces = plan.unhidden(v, R);
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(t.tex, &mode);
  // Round corners of an opaque picture: only the corners blend, the rest is copied.
  const int r = t.solid_inside && !t.opaque && mode == SDL_BLENDMODE_BLEND ? std::min({radius, R.w / 2, R.h / 2}) : 0;
  uint8_t alpha = 255;
  SDL_GetTextureAlphaMod(t.tex, &alpha);
  const bool split = r > 0 && alpha == 255;
  const SDL_Rect corners[4] = {{R.x, R.y, r, r}, {R.x + R.w - r, R.y, r, r}, {R.x, R.y + R.h - r, r, r}, {R.x + R.w - r, R.y + R.h - r, r, r}};
  uint8_t cr = 0, cg = 0, cb = 0;
  SDL_GetTextureColorMod(t.tex, &cr, &cg, &cb);
  const bool untinted = cr == 255 && cg == 255 && cb == 255;
  bool plain = mode == SDL_BLENDMODE_NONE;
  auto copy = [&](const SDL_Rect& d) {
    const SDL_Rect src{d.x - R.x, d.y - R.y, d.w, d.h};
    if (plain && untinted && shapes.copy_direct(t.tex, src, d)) return;
    SDL_RenderCopy(target.sdl, t.tex, &src, &d);
  };
  if (!split) {
    for (const SDL_Rect& d : pieces) copy(d);
    return;
  }
  for (const SDL_Rect& d : pieces)
    for (const SDL_Rect& c : corners) {
      SDL_Rect i;
      if (SDL_IntersectRect(&d, &c, &i)) copy(i);
    }
  SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_NONE);
  plain = true;
  for (const SDL_Rect& c : corners) plan.cut_out(c);
  for (const SDL_Rect& d : pieces) copy(d);
  SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
}

// A textured fan over a whole video frame costs the software renderer ten times a copy: the
// frame is copied square and its corners laid back from what lay under them.
bool FrameWalk::copy_live_rounded(const std::shared_ptr<LivePicture>& lp, const SDL_Rect& src, const SDL_Rect& d, int radius) {
  SDL_Surface* direct = target.direct;
  SDL_Renderer* sdl = target.sdl;
  if (!direct || lp->empty() || d.w <= 0 || d.h <= 0) return false;
  const SDL_Rect area = visible_area();
  SDL_Rect to;
  if (!SDL_IntersectRect(&d, &area, &to)) return true;
  const bool same_size = d.w == src.w && d.h == src.h;
  const CachedTex* t = same_size ? nullptr : cache.live_texture(lp);
  if (!same_size && (!t || t->w != lp->width() || t->h != lp->height())) return false;
  SDL_RenderFlush(sdl);  // what was queued before lies under the corners
  if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return false;
  const bool kept = live_corners.keep(*direct, d, radius, area);
  if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
  if (same_size) {
    if (!shapes.copy_live_direct(*lp, src, d)) return false;
  } else {
    SDL_SetTextureColorMod(t->tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(t->tex, 255);
    SDL_SetTextureBlendMode(t->tex, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(sdl, t->tex, &src, &d);
    SDL_RenderFlush(sdl);
  }
  if (!kept) return true;
  if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return true;
  live_corners.restore(*direct);
  if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
  return true;
}

void FrameWalk::paint_facets(const View& v, const FacetList& kinds, PaintArgs& a) {
  if (warming) {
    // Only the texts, each once for what it says and how: pictures of hidden panels are left
    // to the frames that show them. Cut short by the frame's time, the next frame goes on.
    if (!v.text || v.text->text.empty() || warm_stopped) return;
    const size_t key = std::hash<std::string>{}(v.text->text) ^ (std::hash<float>{}(v.text->size) << 1) ^
                       (std::hash<float>{}(a.box.w()) << 2) ^ (std::hash<float>{}(a.box.h()) << 3) ^
                       (std::hash<float>{}(a.m.a) << 4);
    if (auto it = warmed_texts.find(&v); it != warmed_texts.end() && it->second == key) return;
    if ((warm_stopped = !warm_time_left())) return;
    if (warmed_texts.size() > 4096) warmed_texts.clear();
    warmed_texts[&v] = key;
    for (const FacetKind* k : kinds)
      if (k->key() == "text") k->paint(v, *this, a);
    return;
  }
  const LRect& box = a.box;
  if (box.empty()) {
    bool outside = false;
    for (const FacetKind* k : kinds) outside = outside || k->draws_outside_box(v);
    if (!outside) return;
  }
  // Skip what lies wholly off the visible area (with room for shadows and halos).
  SDL_Rect b = bounds(a.m, box);
  const int margin = 24 + static_cast<int>(0.25f * static_cast<float>(std::max(b.w, b.h)));
  b = {b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin};
  const SDL_Rect vis = visible_area();
  if (!SDL_HasIntersection(&b, &vis)) return;
  // A field shows the view's text its own way.
  for (const FacetKind* k : kinds) a.text_shown = a.text_shown || k->shows_text();
  if (!target.measuring && plan.hidden(v, vis)) {
    // Painted once into an empty clip: nothing shows, but what it will need when it is
    // uncovered (texts, emoji, shapes) is made now, not all in the frame that uncovers it.
    if (!plan.warm(v)) return;
    const bool was_clipping = target.clipping;
    const SDL_Rect was = target.clip;
    target.set_clip(true, {target.damage.x, target.damage.y, 0, 0});
    for (PaintLayer layer : {PaintLayer::under, PaintLayer::body, PaintLayer::content})
      for (const FacetKind* k : kinds)
        if (k->layer() == layer) k->paint(v, *this, a);
    target.set_clip(was_clipping, was);
    return;
  }
  if (target.measuring) {
    // What a view paints lies in its box, but for what reaches out of it (shadows, halos).
    float reach = 0;
    for (const FacetKind* k : kinds) reach = std::max(reach, k->reach(v, a));
    SDL_Rect area = bounds(a.m, box.outset(reach));
    area = {area.x - 2, area.y - 2, area.w + 4, area.h + 4};  // antialiased edges
    return plan.record(v, kinds, a, area, target.clipping ? &target.clip : nullptr, *this);
  }
  for (PaintLayer layer : {PaintLayer::under, PaintLayer::body, PaintLayer::content})
    for (const FacetKind* k : kinds)
      if (k->layer() == layer) k->paint(v, *this, a);
}

// The one step each view goes through, in planning and in painting alike: its transform and
// drawing state (`a.m`, `a.ctx`, handed down to its children), its facets' style, its own
// paint, its clip, its children, then what its facets paint over them.
void FrameWalk::draw_view(View& v, const Ctx& parent, int depth) {
  // The 3D layer may go right after one view (the live camera picture), whatever path this takes.
  struct WorldAfter {
    FrameWalk& fw;
    View& v;
    ~WorldAfter() {
      const RenderTarget& t = fw.target;
      if (!t.measuring && fw.world && fw.world->root_if_any() && fw.world->root_if_any()->active() &&
          fw.world->draw_after_view() == &v)
        draw_world(t.sdl, *fw.world, t.W, t.H);
    }
  } world_after{*this, v};
  if (!v.active()) {
    if (collect_hidden && !warming) hidden.push_back({&v, parent, depth});
    return;
  }
  draw_shown_view(v, parent, depth);
}

bool FrameWalk::warm_time_left() const {
  const double ms = static_cast<double>(SDL_GetPerformanceCounter() - frame_began) * 1000.0 /
                    static_cast<double>(SDL_GetPerformanceFrequency());
  return ms < kWarmUntilMs;
}

void FrameWalk::warm_hidden(View& v, const Ctx& parent, int depth) {
  warming = true;
  warm_stopped = false;
  const bool was_clipping = target.clipping;
  const SDL_Rect was = target.clip;
  target.set_clip(true, {target.damage.x, target.damage.y, 0, 0});
  draw_shown_view(v, parent, depth);
  target.set_clip(was_clipping, was);
  warming = false;
}

void FrameWalk::draw_shown_view(View& v, const Ctx& parent, int depth) {
  if (depth > kMaxDepth) {
    if (!depth_logged) SDL_Log("render: view tree deeper than %d; the rest is not drawn", kMaxDepth);
    depth_logged = true;
    return;
  }
  const FacetList kinds = facet_table().on(v);
  PaintArgs a;
  a.base = v.local_to_screen();
  if (!finite(a.base)) return;  // a broken layout: nothing sensible to draw, here or below
  // The ancestors' effects (a visual-only transform and colour multipliers) come in through
  // `parent`. Whatever else changes how this view and its children are drawn, but not where
  // they are laid out, is composed into a.ctx here, before a.m is made: the view's facets, its
  // clip, its children and the plan's hash of what it paints all follow from a.m and a.ctx.
  a.ctx = parent;
  a.m = a.ctx.delta_identity ? a.base : a.ctx.delta * a.base;
  a.box = box_of(v);
  bool clips = v.clip;
  for (const FacetKind* k : kinds) {
    k->style(v, a);
    clips = clips || k->clips(v);
    if (k->on_top(v) && !warming) on_top.push_back({&v, k});
  }
  paint_facets(v, kinds, a);
  if (v.child_count() == 0) return;

  const bool was_clipping = target.clipping;
  const SDL_Rect was = target.clip;
  if (clips && !warming) {
    SDL_Rect r = bounds(a.m, a.box);
    const SDL_Rect outer = visible_area();
    if (!SDL_IntersectRect(&r, &outer, &r)) return;  // nothing of it shows here
    target.set_clip(true, r);
  }
  for (size_t k = 0; k < v.child_count(); ++k) draw_view(*v.child(k), a.ctx, depth + 1);
  if (warming) return;
  // Drawn in planning too: what it paints follows from what its children record.
  for (const FacetKind* k : kinds) k->paint_over(v, *this, a);
  if (clips) target.set_clip(was_clipping, was);
}

void FrameWalk::paint_area(const std::vector<View*>& roots, Color bg) {
  SDL_Renderer* sdl = target.sdl;
  const SDL_Rect damage = target.damage;
  target.set_clip(false, {});
  const SDL_Rect whole{0, 0, static_cast<int>(target.W), static_cast<int>(target.H)};
  if (target.direct) {
    // The background only where no opaque picture will cover it.
    for (const SDL_Rect& r : plan.background(damage)) shapes.fill_direct(r, {bg.r, bg.g, bg.b, 255});
  } else {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, bg.r, bg.g, bg.b, bg.a);
    if (SDL_RectEquals(&damage, &whole)) SDL_RenderClear(sdl);
    else SDL_RenderFillRect(sdl, &damage);
  }
  on_top.clear();
  for (View* r : roots) {
    if (world && r == world->root_if_any()) {
      if (r->active() && !world->draw_after_view()) draw_world(sdl, *world, target.W, target.H);
    } else if (r) {
      draw_view(*r, Ctx{}, 0);
    }
  }
  target.set_clip(false, {});
  for (const OnTop& t : on_top) t.kind->paint_on_top(*t.v, *this);
  on_top.clear();
}

bool FrameWalk::frame(const std::vector<View*>& roots, Color bg, bool full) {
  frame_began = SDL_GetPerformanceCounter();
  int w = 0, h = 0;
  SDL_RenderGetLogicalSize(target.sdl, &w, &h);
  if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(target.sdl, &w, &h);
  target.W = static_cast<float>(w), target.H = static_cast<float>(h);
  cache.sweep_sources();
  if (w != last_w || h != last_h || !(bg.r == last_bg.r && bg.g == last_bg.g && bg.b == last_bg.b && bg.a == last_bg.a)) full = true;
  last_w = w, last_h = h, last_bg = bg;
  const SDL_Rect whole{0, 0, w, h};

  // Planning: the tree walked without drawing.
  target.measuring = true;
  target.damage = whole;
  target.clipping = false;
  plan.begin();
  on_top.clear();
  for (View* r : roots)
    if (r) draw_view(*r, Ctx{}, 0);
  target.clipping = false;
  for (const OnTop& t : on_top) plan.record_on_top(*t.v, *t.kind, *this);
  on_top.clear();
  target.measuring = false;
  plan.prepare(cache);

  std::vector<SDL_Rect> parts;
  if (!full) {
    parts = plan.changes(whole);
    if (parts.empty()) {
      plan.keep();
      ++frames_skipped;
      return false;
    }
    double area = 0;
    for (const SDL_Rect& r : parts) area += static_cast<double>(r.w) * static_cast<double>(r.h);
    if (area > 0.6 * static_cast<double>(w) * static_cast<double>(h)) full = true;
  }
  if (full) parts = {whole};
  double area = 0;
  hidden.clear();
  collect_hidden = true;
  for (const SDL_Rect& r : parts) {
    target.damage = r;
    paint_area(roots, bg);
    collect_hidden = false;
    area += static_cast<double>(r.w) * static_cast<double>(r.h);
  }
  target.damage = whole;
  target.set_clip(false, {});
  for (const Hidden& hv : hidden) {
    if (!warm_time_left()) break;
    warm_hidden(*hv.v, hv.parent, hv.depth);
  }
  hidden.clear();
  target.set_clip(false, {});
  plan.keep();
  ++frames_drawn;
  last_drawn_fraction = w > 0 && h > 0 ? area / (static_cast<double>(w) * static_cast<double>(h)) : 0;
  return true;
}

}  // namespace quillo
