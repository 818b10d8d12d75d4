// The scroll facet: the view's first child is its content, moved by drags and the mouse wheel,
// shown only inside the view; a paged one settles on a whole page after a swipe.
//   "scroll": {"vertical": true, "horizontal": false, "position": [0, 1], "paged": false}

#include <algorithm>
#include <cmath>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

constexpr float kPageSwipe = 0.15f;  // share of a page a swipe must move to turn it

// The scroll offset along its axis, in layout units from the start (top or left).
struct ScrollAxis {
  float viewport = 0, range = 0;
  bool vertical = true;
};
ScrollAxis scroll_axis(const View& sv) {
  ScrollAxis a;
  if (sv.child_count() == 0) return a;
  const Vec2 vp = sv.box_size(), cs = sv.child(0)->box_size();
  a.vertical = sv.scroll->vertical || !sv.scroll->horizontal;
  a.viewport = a.vertical ? vp.y : vp.x;
  a.range = std::max(0.f, a.vertical ? cs.y - vp.y : cs.x - vp.x);
  return a;
}
float offset_of(const ScrollAxis& a, Vec2 n) { return (a.vertical ? 1 - n.y : n.x) * a.range; }

class ScrollKind final : public FacetKind {
 public:
  std::string_view key() const override { return "scroll"; }
  bool on(const View& v) const override { return v.scroll.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.scroll) v.scroll = ScrollFacet{};
    check_keys(x, p, {"horizontal", "vertical", "position", "paged"});
    each(x, "paged", [&](const json& y) { v.scroll->paged = boolean(y, p + ".paged"); });
    each(x, "horizontal", [&](const json& y) { v.scroll->horizontal = boolean(y, p + ".horizontal"); });
    each(x, "vertical", [&](const json& y) { v.scroll->vertical = boolean(y, p + ".vertical"); });
    each(x, "position", [&](const json& y) { v.scroll->normalized = vec2(y, p + ".position"); });
    v.clip = true;
  }

  // Eases towards the page a swipe chose.
  void advance(View& v, Engine&, float dt) const override {
    ScrollFacet& s = *v.scroll;
    if (!s.settle_to) return;
    const Vec2 to = *s.settle_to;
    s.normalized = s.normalized + (to - s.normalized) * (1.f - std::exp(-dt * 18.f));
    if (std::fabs(to.x - s.normalized.x) < 1e-3f && std::fabs(to.y - s.normalized.y) < 1e-3f) {
      s.normalized = to;
      s.settle_to.reset();
    }
  }

  void arrange(View& v) const override {
    if (v.child_count() == 0) return;
    View* content = v.child(0);
    const Vec2 vp = v.box_size();
    const Vec2 cs = content->box_size();
    auto& n = v.scroll->normalized;
    n.x = std::clamp(n.x, 0.f, 1.f);
    n.y = std::clamp(n.y, 0.f, 1.f);
    content->stretch.reset();
    content->stretch_x.reset();
    content->anchor = {0, 1};
    content->pivot = {0, 1};
    // A list narrower than its view (a wide landscape screen) stays in the middle.
    const float ox = v.scroll->horizontal ? -n.x * std::max(0.f, cs.x - vp.x) : std::max(0.f, (vp.x - cs.x) / 2);
    const float oy = v.scroll->vertical ? (1 - n.y) * std::max(0.f, cs.y - vp.y) : 0.f;
    content->position = {ox, oy};
  }

  bool takes_pointer(const View&) const override { return true; }
  bool clips(const View&) const override { return true; }
  bool pans(const View&) const override { return true; }

  void pan_press(View& v) const override {
    v.scroll->settle_to.reset();
    v.scroll->normalized_at_press = v.scroll->normalized;
  }
  void pan_begin(View& v) const override { v.scroll->dragging = true; }

  void pan(View& v, Vec2 d, float k) const override {
    if (v.child_count() == 0) return;
    auto& s = *v.scroll;
    const Vec2 vp = v.box_size() * k;
    const Vec2 cs = v.child(0)->box_size() * k;
    if (s.horizontal && cs.x > vp.x) s.normalized.x -= d.x / (cs.x - vp.x);
    if (s.vertical && cs.y > vp.y) s.normalized.y -= d.y / (cs.y - vp.y);
    s.normalized.x = std::clamp(s.normalized.x, 0.f, 1.f);
    s.normalized.y = std::clamp(s.normalized.y, 0.f, 1.f);
  }

  void pan_end(View& v, bool was_drag) const override {
    ScrollFacet& s = *v.scroll;
    s.dragging = false;
    if (!was_drag || !s.paged || v.child_count() == 0) return;
    // Settle on the page the swipe points at.
    const ScrollAxis a = scroll_axis(v);
    if (a.viewport <= 0 || a.range <= 0) return;
    float from = offset_of(a, s.normalized_at_press) / a.viewport;
    // Far along a long strip a settled page reads a hair short of its number in floats.
    if (std::fabs(from - std::round(from)) < 1e-3f) from = std::round(from);
    const float moved = offset_of(a, s.normalized) / a.viewport - from;
    float page = std::round(from);
    if (moved > kPageSwipe) page = std::floor(from) + 1;
    else if (moved < -kPageSwipe) page = std::ceil(from) - 1;
    const float pages = std::ceil(a.range / a.viewport - 1e-4f);
    page = std::clamp(page, 0.f, pages);
    const float n = std::min(page * a.viewport, a.range) / a.range;
    Vec2 to = s.normalized;
    if (a.vertical) to.y = 1 - n;
    else to.x = n;
    s.settle_to = to;
  }

  void wheel(View& v, float notches, float k) const override {
    if (v.child_count() == 0) return;
    auto& sc = *v.scroll;
    const Vec2 vp = v.box_size() * k, cs = v.child(0)->box_size() * k;
    if (sc.vertical && cs.y > vp.y) sc.normalized.y = std::clamp(sc.normalized.y + notches * 120.f / (cs.y - vp.y), 0.f, 1.f);
    else if (sc.horizontal && cs.x > vp.x) sc.normalized.x = std::clamp(sc.normalized.x - notches * 120.f / (cs.x - vp.x), 0.f, 1.f);
  }

  // A thin thumb at the right edge of a vertical list that holds more than it shows, so the
  // student sees there is more below.
  void paint_over(const View& v, Painter& pt, const PaintArgs& a) const override {
    const ScrollFacet& sc = *v.scroll;
    const View* content = v.child(0);
    if (!sc.vertical || !content || !content->active()) return;
    const LRect& box = a.box;
    const float shown = box.h(), whole = content->box_size().y;
    if (whole <= shown + 1 || shown <= 0) return;
    const float w = 14, margin = 10;
    const float thumb = std::max(std::min(120.f, shown), shown * shown / whole);
    const float top = box.t - (1 - std::clamp(sc.normalized.y, 0.f, 1.f)) * (shown - thumb);
    pt.panel(a.m, {box.r - margin - w, top - thumb, box.r - margin, top}, w / 2, sdl_color(kInk, a.ctx, 0.35f), {}, 0);
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_scroll_facet() { return std::make_unique<ScrollKind>(); }

}  // namespace quillo
