// The dropdown facet: a field showing the chosen option; a tap opens the list over everything,
// where a tap picks an entry and a drag or the wheel scrolls it.
//   "dropdown": {"options": ["Manhã", "Tarde"], "value": 0, "item_height": 120}

#include <algorithm>
#include <cmath>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/facets/dropdown_geometry.h"
#include "platform/render/painter.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// The highest index that may stand in the first visible row, so the list cannot scroll past its
// end; 0 when all options fit.
int last_first(const DropdownFacet& d) { return std::max(0, static_cast<int>(d.options.size()) - kDropdownVisibleItems); }

// Draws a filled triangle around c, in coordinates with y up: the tip is above the base when up is
// set. The corners go through m before they are turned into SDL's coordinates.
void arrow(Painter& pt, const Affine& m, Vec2 c, float size, bool up, SDL_Color col) {
  const float hw = size * 0.5f, hh = size * 0.28f;
  const Vec2 a = up ? Vec2{c.x - hw, c.y - hh} : Vec2{c.x - hw, c.y + hh};
  const Vec2 b = up ? Vec2{c.x + hw, c.y - hh} : Vec2{c.x + hw, c.y + hh};
  const Vec2 tip = up ? Vec2{c.x, c.y + hh} : Vec2{c.x, c.y - hh};
  SDL_Vertex v[3]{};
  const Vec2 pts[3] = {a, b, tip};
  for (int k = 0; k < 3; ++k) v[k].position = pt.to_sdl(m.apply(pts[k])), v[k].color = col;
  SDL_RenderGeometry(pt.renderer(), nullptr, v, 3, nullptr, 0);
}

// The closed field and its open list share one facet. tap() opens the list as the engine's
// overlay, the overlay methods scroll it or find the entry under the pointer, and choose() closes
// it and reports the pick. Places in the list come from the shared geometry functions, so hits and
// drawing agree.
class DropdownKind final : public FacetKind {
 public:
  std::string_view key() const override { return "dropdown"; }
  bool on(const View& v) const override { return v.dropdown.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.dropdown) v.dropdown = DropdownFacet{};
    check_keys(x, p, {"options", "value", "item_height"});
    each(x, "options", [&](const json& y) {
      if (!y.is_array()) fail(p + ".options", "expected an array of texts");
      // A new list replaces the old one instead of adding to it.
      v.dropdown->options.clear();
      for (size_t k = 0; k < y.size(); ++k) v.dropdown->options.push_back(str(y[k], p + ".options[" + std::to_string(k) + "]"));
    });
    each(x, "value", [&](const json& y) {
      if (!y.is_number_integer()) fail(p + ".value", "expected a whole number");
      v.dropdown->value = y.get<int>();
    });
    each(x, "item_height", [&](const json& y) { v.dropdown->item_height = num(y, p + ".item_height"); });
  }

  // A pick (never a value set in code) hands over the option's index.
  std::vector<Event> events() const override { return {{"change", ArgKind::integer}}; }
  std::string_view described() const override { return "a dropdown"; }
  void connect(View& v, std::string_view, std::function<void(const OpArg&)> fn, const LifeToken& life) const override {
    v.dropdown->on_change.connect(
        [fn = std::move(fn)](int index) {
          OpArg a;
          a.i = index;
          fn(a);
        },
        life);
  }

  // ---- the pointer

  bool takes_pointer(const View&) const override { return true; }

  bool tap(View& v, const ViewEvent&, Engine& engine) const override {
    auto& d = *v.dropdown;
    // Open with the current entry in sight.
    d.scroll_first = std::clamp(d.value - 2, 0, last_first(d));
    d.open = true;
    engine.open_overlay(&v, this);
    return true;
  }

  bool choose(View& v, int index, Engine& engine) const override {
    auto& d = *v.dropdown;
    // Closed before any handler runs, so a handler finds the list shut and may open another
    // overlay.
    d.open = false;
    // Another view may own the overlay by now; that one stays open.
    if (engine.overlay() == &v) engine.close_overlay();
    // An index outside the options closes the list without a pick.
    if (index < 0 || index >= static_cast<int>(d.options.size())) return true;
    if (index == d.value) return true;  // only a change counts as a pick
    // Set before the signal goes out, so handlers that read the dropdown see the new value.
    d.value = index;
    const ViewEvent e{ViewEvent::Kind::change, &v, engine.pointer_at(), {}, engine.press_at(), nullptr, nullptr};
    engine.during(e, [&] { d.on_change.emit(index); });
    return true;
  }

  bool overlay_open(const View& v) const override { return v.dropdown->open; }
  void overlay_close(View& v) const override { v.dropdown->open = false; }

  // A press on the open list picks on release, or scrolls it when dragged.
  bool overlay_press(View& v, Vec2 at, Engine& engine) const override {
    // A press outside the entries is refused and leaves the scroll state alone.
    if (dropdown_option_at(v, at, engine.screen_size()) < 0) return false;
    // overlay_move() measures the drag from this row.
    v.dropdown->scroll_first_at_press = v.dropdown->scroll_first;
    return true;
  }

  void overlay_move(View& v, Vec2 at, Vec2 press_at, bool& dragging, Engine& engine) const override {
    auto& d = *v.dropdown;
    const DropdownList l = dropdown_list(v, engine.screen_size());
    // Once set it is not cleared here, so moving back near the press point does not undo the drag.
    if (std::fabs(at.y - press_at.y) > kDragThreshold) dragging = true;
    if (dragging && l.item_h > 0) {
      // Whole rows since the press, cut towards zero: with rows of 100, dragging up by 250 moves
      // the list 2 rows on. Counting from the press, not the last move, keeps small moves from
      // being lost.
      const int shift = static_cast<int>((at.y - press_at.y) / l.item_h);
      d.scroll_first = std::clamp(d.scroll_first_at_press + shift, 0, last_first(d));
    }
  }

  void overlay_release(View& v, Vec2 at, Engine& engine) const override {
    // Only a release over an entry picks; elsewhere the list stays as it is.
    const int opt = dropdown_option_at(v, at, engine.screen_size());
    if (opt >= 0) engine.pick(v, opt);
  }

  void overlay_wheel(View& v, float notches) const override {
    auto& d = *v.dropdown;
    // One row per call, whatever the number of notches; positive ones go towards the start.
    d.scroll_first = std::clamp(d.scroll_first + (notches > 0 ? -1 : 1), 0, last_first(d));
  }

  // ---- drawing

  bool shows_text() const override { return true; }

  void record(const View& v, Painter& pt, const PaintArgs&) const override {
    const DropdownFacet& d = *v.dropdown;
    // What paint() draws from the facet goes into the hash: the text, and the open flag that turns
    // the arrow. A new property that alters the drawing belongs here too.
    pt.hash().add(d.current_text());
    pt.hash().add(std::array<int, 3>{d.value, d.open, d.scroll_first});
  }

  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    const DropdownFacet& d = *v.dropdown;
    const LRect& box = a.box;
    field_background(pt, v, a.m, box, a.ctx, kFieldBorder, v.image ? 0.f : 2.f);  // an own background keeps its look
    TextStyle st = v.text ? style_of(*v.text) : TextStyle{};
    // Without a text facet the size follows the box: 36 for a height of 80, and 48 at most.
    if (!v.text) st.size = std::min(48.f, box.h() * 0.45f);
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = true;
    const float pad = std::clamp(box.h() * 0.25f, 12.f, 40.f);
    const float w = std::clamp(box.h() * 0.22f, 16.f, 48.f);
    // The text stops short of the arrow, with a pad on both sides of it. A box 100 high has pad 25
    // and arrow width 22, so the text ends 72 before the right edge.
    pt.text(d.current_text(), st, a.m, a.base, {box.l + pad, box.b, box.r - 2 * pad - w, box.t}, a.ctx);
    arrow(pt, a.m, {box.r - pad - w / 2, box.centre().y}, w, d.open, sdl_color(st.color, a.ctx));
  }

  // The open list paints over everything, outside its view.
  bool on_top(const View& v) const override { return v.dropdown->open; }

  void record_on_top(View& v, Painter& pt) const override {
    // The same early exits as in paint_on_top(), so nothing is recorded for a list that is not
    // drawn.
    if (!v.active_in_hierarchy()) return;
    const Vec2 screen = pt.screen();
    const DropdownList l = dropdown_list(v, screen);
    if (l.count <= 0) return;
    Hasher& h = pt.hash();
    h.add(std::string("list"));
    const Affine m = v.local_to_screen();
    // The list follows the view's place and scale on screen, so the whole transform counts.
    h.add(std::array<float, 6>{m.a, m.b, m.c, m.d, m.tx, m.ty});
    for (const auto& o : v.dropdown->options) h.add(o);
    h.add(std::array<int, 3>{v.dropdown->value, v.dropdown->scroll_first, l.first});
    const int e = 48;
    // Turns the area's y-up position into one counted from the top, and widens it by 48 pixels on
    // each side because the shadow reaches beyond the list.
    pt.extend_area({px(l.area.x) - e, px(screen.y - l.area.y - l.area.h) - e, px(l.area.w) + 2 * e, px(l.area.h) + 2 * e});
  }

  void paint_on_top(View& v, Painter& pt) const override {
    if (!v.active_in_hierarchy()) return;
    const DropdownFacet& d = *v.dropdown;
    const Vec2 scr = pt.screen();
    const DropdownList l = dropdown_list(v, scr);
    if (l.count <= 0) return;
    const Affine screen;  // screen pixels, y up
    const LRect area{l.area.x, l.area.y, l.area.x + l.area.w, l.area.y + l.area.h};
    // The list is laid out in screen pixels; k brings the view's own measures, such as radii and
    // text size, to that scale.
    const float k = v.local_to_screen().scale_y();
    const Ctx ctx;
    // Dividing the box by k cancels the scaling for its edges, while the 16 for the shadow is
    // still scaled.
    pt.shadow(Affine::scale(k, k), {area.l / k, area.b / k, area.r / k, area.t / k}, 16, 1, true);
    pt.panel(screen, area, 16 * k, sdl_color(Color::hex(0xFFFFFF), ctx), sdl_color(Color::hex(0xD5D8E0), ctx), 1);
    TextStyle st = v.text ? style_of(*v.text) : TextStyle{};
    // Scaled by k, but never more than 55% of a row, so text fits when rows are small.
    st.size = std::min(v.text ? v.text->size * k : 48 * k, l.item_h * 0.55f);
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = true;
    const float pad = std::clamp(l.item_h * 0.25f, 8.f, 40.f);
    for (int i = 0; i < l.count; ++i) {
      const Rect r = dropdown_item_rect(v, i, scr);
      const LRect row{r.x, r.y, r.x + r.w, r.y + r.h};
      // Row i on screen shows the option i places after the first visible one; i alone gives the
      // place, option the text and the highlight.
      const int option = l.first + i;
      // The highlight takes the place of the separating line for the chosen row.
      if (option == d.value) pt.panel(screen, row.inset(2), 12 * k, sdl_color(kHighlight, ctx), {}, 0);
      else if (i > 0) pt.fill_px(pt.snap(screen, {row.l + pad, row.t - 1, row.r - pad, row.t}), sdl_color(Color::hex(0xECEEF3), ctx));
      pt.text(d.options[static_cast<size_t>(option)], st, screen, screen, {row.l + pad, row.b, row.r - pad, row.t}, ctx);
    }
    const int n = static_cast<int>(d.options.size());
    if (n > l.count) {  // where the visible rows sit in the whole list
      const float track = area.h() - 16 * k;
      // The thumb covers the visible share of the track: 5 of 20 options on a track of 400 give
      // 100. With first = 15, the last position, it starts 300 down and ends exactly at the
      // track's end.
      const float thumb = track * static_cast<float>(l.count) / static_cast<float>(n);
      const float top = area.t - 8 * k - track * static_cast<float>(l.first) / static_cast<float>(n);
      pt.panel(screen, {area.r - 10 * k, top - thumb, area.r - 4 * k, top}, 3 * k, sdl_color(Color::hex(0xB8BCC8), ctx), {}, 0);
    }
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_dropdown_facet() { return std::make_unique<DropdownKind>(); }

}  // namespace quillo
