#include "platform/render/repaint_plan.h"

#include <algorithm>
#include <array>

#include "platform/render/texture_cache.h"
#include "platform/scene/facet.h"

namespace quillo {

namespace {

void add_affine(Hasher& h, const Affine& m) { h.add(std::array<float, 6>{m.a, m.b, m.c, m.d, m.tx, m.ty}); }

}  // namespace

void RepaintPlan::begin() {
  painting.clear();
  planned.clear();
  solid_views.clear();
  view_order.clear();
  view_area.clear();
}

void RepaintPlan::record(const View& v, const FacetList& kinds, const PaintArgs& a, SDL_Rect area, const SDL_Rect* clip,
                         Painter& p) {
  Hasher h;
  h.add(painting.size());  // the place in the drawing order
  add_affine(h, a.m);
  h.add(std::array<float, 6>{a.base.scale_x(), a.base.scale_y(), a.ctx.rgb, a.ctx.alpha, a.fx.glow, 0.f});
  h.add(std::array<float, 4>{a.box.l, a.box.b, a.box.r, a.box.t});
  h.add(clip != nullptr);
  if (clip) h.add(*clip);
  recording_hash = &h;
  recording_area = &area;
  for (const FacetKind* k : kinds) k->record(v, p, a);
  recording_hash = nullptr;
  recording_area = nullptr;
  view_area[&v] = {painting.size(), area};
  painting.push_back({h.h, area});
}

void RepaintPlan::record_on_top(View& v, const FacetKind& k, Painter& p) {
  Hasher h;
  h.add(painting.size());
  SDL_Rect area{0, 0, 0, 0};
  recording_hash = &h;
  recording_area = &area;
  k.record_on_top(v, p);
  recording_hash = nullptr;
  recording_area = nullptr;
  if (area.w > 0 && area.h > 0) painting.push_back({h.h, area});
}

bool RepaintPlan::hidden(const View& v, const SDL_Rect& vis) {
  auto it = view_area.find(&v);
  if (it == view_area.end()) return false;
  SDL_Rect r;
  if (!SDL_IntersectRect(&it->second.area, &vis, &r)) return false;
  // What lies over it must add up to its area at least before cutting it up is worth it: a
  // screen-wide view under a few cards is told apart without cutting the screen into pieces.
  const long long area = static_cast<long long>(r.w) * r.h;
  long long over = 0;
  auto o = std::upper_bound(occluders.begin(), occluders.end(), it->second.order,
                            [](size_t at, const Occluder& x) { return at < x.order; });
  for (SDL_Rect i; o != occluders.end() && over < area; ++o)
    if (SDL_IntersectRect(&o->rect, &r, &i)) over += static_cast<long long>(i.w) * i.h;
  if (over < area) return false;
  unhidden_after(it->second.order, r);
  return pieces.empty();
}

bool RepaintPlan::warm(const View& v) {
  const auto at = view_area.find(&v);
  const uint64_t what = at != view_area.end() && at->second.order < painting.size() ? painting[at->second.order].hash : 0;
  if (warmed.size() > 4096) warmed.clear();
  if (auto [it, added] = warmed.try_emplace(&v, what); !added) {
    if (it->second == what) return false;
    it->second = what;
  }
  return true;
}

void RepaintPlan::prepare(TextureCache& cache) {
  // Together, so they can be spread over threads.
  std::vector<TextureCache::CopyJob> jobs;
  std::unordered_map<PictureKey, bool, PictureKeyHash> wanted;
  for (const PlannedPhoto& pp : planned) {
    if (cache.find_copy(pp.key) || !wanted.emplace(pp.key, true).second) continue;
    jobs.push_back({pp.key, pp.pic});
  }
  if (!jobs.empty()) cache.make_copies(jobs);
  occluders = solid_views;
  for (const PlannedPhoto& pp : planned) {
    if (!pp.solid) continue;
    const CachedTex* t = cache.find_copy(pp.key);
    if (!t || !t->tex || !t->solid_inside) continue;
    const SDL_Rect& R = pp.R;
    const int r = pp.key.radius;
    const SDL_Rect solid[2] = {{R.x, R.y + r, R.w, R.h - 2 * r}, {R.x + r, R.y, R.w - 2 * r, R.h}};  // inside the round corners
    for (int k = 0; k < (r > 0 ? 2 : 1); ++k) {
      SDL_Rect o;
      if (SDL_IntersectRect(&solid[k], &pp.clip, &o)) occluders.push_back({pp.order, o});
    }
  }
  planned.clear();  // it holds the pictures: those let go of must go before the next frame
  std::stable_sort(occluders.begin(), occluders.end(), [](const Occluder& a, const Occluder& b) { return a.order < b.order; });
}

const std::vector<SDL_Rect>& RepaintPlan::unhidden(const View& v, const SDL_Rect& R) {
  auto it = view_order.find(&v);
  if (it == view_order.end()) pieces.assign(1, R);
  else unhidden_after(it->second, R);
  return pieces;
}

void RepaintPlan::unhidden_after(size_t order, const SDL_Rect& R) {
  auto o = std::upper_bound(occluders.begin(), occluders.end(), order, [](size_t at, const Occluder& x) { return at < x.order; });
  uncovered(R, o, occluders.end());
}

// R less the occluders, in bands between their top and bottom edges: each band's gaps
// between the occluders crossing it, and a band with the same gaps as the one above it
// lengthening those. Cutting R by one occluder after another makes far more pieces on the
// way, which a screen under twenty cards pays for in every frame.
void RepaintPlan::uncovered(const SDL_Rect& R, std::vector<Occluder>::const_iterator first,
                            std::vector<Occluder>::const_iterator last) {
  pieces.clear();
  cuts.clear();
  for (SDL_Rect i; first != last; ++first)
    if (SDL_IntersectRect(&first->rect, &R, &i)) cuts.push_back(i);
  if (cuts.empty()) {
    pieces.push_back(R);
    return;
  }
  edges.clear();
  edges.push_back(R.y);
  edges.push_back(R.y + R.h);
  for (const SDL_Rect& c : cuts) edges.insert(edges.end(), {c.y, c.y + c.h});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  size_t above = 0, above_n = 0;  // the band above's pieces: pieces[above, above + above_n)
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    const int y0 = edges[k], y1 = edges[k + 1];
    spans.clear();
    for (const SDL_Rect& c : cuts)
      if (c.y <= y0 && c.y + c.h >= y1) spans.push_back({c.x, c.x + c.w});
    std::sort(spans.begin(), spans.end());
    const size_t start = pieces.size();
    int x = R.x;
    for (const auto& [l, r] : spans) {
      if (l > x) pieces.push_back({x, y0, l - x, y1 - y0});
      x = std::max(x, r);
    }
    if (x < R.x + R.w) pieces.push_back({x, y0, R.x + R.w - x, y1 - y0});
    const size_t n = pieces.size() - start;
    bool same = n == above_n && n > 0;
    for (size_t i = 0; same && i < n; ++i)
      same = pieces[start + i].x == pieces[above + i].x && pieces[start + i].w == pieces[above + i].w &&
             pieces[above + i].y + pieces[above + i].h == y0;
    if (same) {
      for (size_t i = 0; i < n; ++i) pieces[above + i].h += y1 - y0;
      pieces.resize(start);
    } else {
      above = start, above_n = n;
    }
    if (pieces.size() > 256) {  // too ragged to be worth it
      pieces.assign(1, R);
      return;
    }
  }
}

void RepaintPlan::cut_out(const SDL_Rect& r) {
  pieces_next.clear();
  for (const SDL_Rect& a : pieces) subtract_rect(a, r, pieces_next);
  pieces.swap(pieces_next);
}

const std::vector<SDL_Rect>& RepaintPlan::background(const SDL_Rect& area) {
  uncovered(area, occluders.begin(), occluders.end());
  return pieces;
}

}  // namespace quillo
