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
  pieces.assign(1, R);
  auto o = std::upper_bound(occluders.begin(), occluders.end(), order, [](size_t at, const Occluder& x) { return at < x.order; });
  for (; o != occluders.end() && !pieces.empty(); ++o) {
    if (!SDL_HasIntersection(&o->rect, &R)) continue;
    pieces_next.clear();
    for (const SDL_Rect& a : pieces) subtract_rect(a, o->rect, pieces_next);
    pieces.swap(pieces_next);
    if (pieces.size() > 64) {  // too ragged to be worth it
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
  pieces.assign(1, area);
  for (const Occluder& o : occluders) {
    if (!SDL_HasIntersection(&o.rect, &area)) continue;
    pieces_next.clear();
    for (const SDL_Rect& a : pieces) subtract_rect(a, o.rect, pieces_next);
    pieces.swap(pieces_next);
    if (pieces.size() > 64) {
      pieces.assign(1, area);
      break;
    }
  }
  return pieces;
}

}  // namespace quillo
