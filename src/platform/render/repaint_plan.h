#pragma once
// One frame's plan, made by walking the tree without drawing: what each view will paint and
// where (so that only what changed is painted again), which opaque views and pictures cover
// what lies under them (so a pile of photos paints each pixel about once), and the picture
// copies the frame needs (made together, before anything is drawn).

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/render/painter.h"
#include "platform/render/repaint.h"

namespace quillo {

class FacetKind;
class FacetList;
class TextureCache;

class RepaintPlan {
 public:
  // Forgets the last plan's views; what they painted stays, to compare with.
  void begin();
  // Notes what a view is about to paint and where: its place, transform, box, drawing state
  // and clip, and what its facets' record hooks add through `p`.
  void record(const View& v, const FacetList& kinds, const PaintArgs& a, SDL_Rect area, const SDL_Rect* clip, Painter& p);
  // What paints over everything (an open list), outside its view: an entry only when it paints.
  void record_on_top(View& v, const FacetKind& k, Painter& p);
  // Makes the copies this frame lacks and notes which pictures hide which.
  void prepare(TextureCache& cache);
  // The screen parts to paint again, and then this frame's paint kept to compare with the next.
  std::vector<SDL_Rect> changes(const SDL_Rect& screen) const { return changed_areas(painted, painting, screen); }
  void keep() { painted.swap(painting); }

  // True when opaque views drawn after `v` cover all it would paint in `vis`.
  bool hidden(const View& v, const SDL_Rect& vis);
  // A hidden view is painted into an empty clip once, so what it needs when uncovered is made
  // beforehand; true when it has not been, or its paint changed since.
  bool warm(const View& v);

  // The parts of R no opaque view drawn after `v` covers. The list is the plan's own, valid
  // until the next call; `cut_out` takes a rectangle out of it.
  const std::vector<SDL_Rect>& unhidden(const View& v, const SDL_Rect& R);
  void cut_out(const SDL_Rect& r);
  // The parts of `area` no opaque picture covers: where the background shows.
  const std::vector<SDL_Rect>& background(const SDL_Rect& area);

  // ---- the planning hooks facets call (Painter)
  Hasher& hash() { return recording_hash ? *recording_hash : scratch_hash; }
  void extend_area(const SDL_Rect& r) {
    if (recording_area && r.w > 0 && r.h > 0) SDL_UnionRect(recording_area, &r, recording_area);
  }
  void take_part_in_covering(const View& v) { view_order[&v] = painting.size(); }
  void plan_copy(const View& v, const PictureKey& key, std::shared_ptr<const Picture> pic, const SDL_Rect& R,
                 const SDL_Rect& vis, bool solid) {
    planned.push_back({&v, key, std::move(pic), R, vis, solid, painting.size()});
  }
  void add_piece(const SDL_Rect& r, uint64_t what) {
    if (recording_area && r.w > 0 && r.h > 0) painting.push_back({what, r});
  }
  void add_solid(const SDL_Rect& r, const SDL_Rect& vis) {
    SDL_Rect o;
    if (r.w > 0 && r.h > 0 && SDL_IntersectRect(&r, &vis, &o)) solid_views.push_back({painting.size(), o});
  }

 private:
  struct Occluder {
    size_t order;
    SDL_Rect rect;
  };
  void unhidden_after(size_t order, const SDL_Rect& R);
  // Into `pieces`: the parts of R none of [first, last) covers, each pixel once.
  void uncovered(const SDL_Rect& R, std::vector<Occluder>::const_iterator first, std::vector<Occluder>::const_iterator last);

  // Pictures of this frame drawn from drawn-size copies, and the opaque ones among them that
  // hide what lies under them.
  struct PlannedPhoto {
    const View* view;
    PictureKey key;
    std::shared_ptr<const Picture> pic;
    SDL_Rect R, clip;
    bool solid;  // drawn without any transparency of its own
    size_t order;
  };
  std::vector<PlannedPhoto> planned;
  std::vector<Occluder> occluders, solid_views;  // solid_views: opaque panels and live pictures
  std::unordered_map<const View*, size_t> view_order;
  // Every view planned this frame: its place in the drawing order and the area it paints.
  struct Planned {
    size_t order;
    SDL_Rect area;
  };
  std::unordered_map<const View*, Planned> view_area;
  // Hidden views made ready to show, and what they were to paint then.
  std::unordered_map<const View*, uint64_t> warmed;
  std::vector<SDL_Rect> pieces, pieces_next, cuts;
  std::vector<int> edges;                   // uncovered's bands
  std::vector<std::pair<int, int>> spans;   // and what covers one of them

  // What each view painted last time, and what it paints this time.
  std::vector<Paint> painted, painting;

  Hasher scratch_hash;  // a record hook called outside the planning walk writes here
  Hasher* recording_hash = nullptr;
  SDL_Rect* recording_area = nullptr;
};

}  // namespace quillo
