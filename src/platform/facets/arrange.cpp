// The arrange facet: places the active children one after another, in a column, a row or a
// grid of equal cells.
//   "arrange": {"kind": "grid", "columns": 3, "cell": [300, 300], "spacing": 24, "center": true}

#include <algorithm>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// Lays children out from the top left with a running cursor (x, y), y growing downwards. Inactive
// children take no place and are left as they were.
class ArrangeKind final : public FacetKind {
 public:
  std::string_view key() const override { return "arrange"; }
  bool on(const View& v) const override { return v.arrange.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.arrange) v.arrange = ArrangeFacet{};
    // Keys that are absent keep the values the facet already has.
    check_keys(x, p, {"kind", "spacing", "padding", "columns", "cell", "center"});
    each(x, "kind", [&](const json& y) {
      const std::string k = str(y, p + ".kind");
      if (k == "column") v.arrange->kind = ArrangeFacet::Kind::column;
      else if (k == "row") v.arrange->kind = ArrangeFacet::Kind::row;
      else if (k == "grid") v.arrange->kind = ArrangeFacet::Kind::grid;
      else fail(p + ".kind", "expected column, row or grid");
    });
    each(x, "spacing", [&](const json& y) { v.arrange->spacing = num(y, p + ".spacing"); });
    each(x, "padding", [&](const json& y) { v.arrange->padding = num(y, p + ".padding"); });
    each(x, "columns", [&](const json& y) {
      if (!y.is_number_integer() || y.get<int>() < 1) fail(p + ".columns", "expected a whole number of 1 or more");
      v.arrange->columns = y.get<int>();
    });
    each(x, "cell", [&](const json& y) { v.arrange->cell = vec2(y, p + ".cell"); });
    each(x, "center", [&](const json& y) { v.arrange->center = boolean(y, p + ".center"); });
  }

  void arrange(View& v) const override {
    const auto& a = *v.arrange;
    float x = a.padding, y = a.padding;  // from the top left
    int col = 0;
    float row_h = 0;
    // Never below 1, as it divides further down.
    const int columns = std::max(1, a.columns);
    int active = 0, placed = 0;
    // Counted beforehand, because centring needs to know how many children the last row will hold.
    for (size_t k = 0; k < v.child_count(); ++k) active += v.child(k)->active() ? 1 : 0;
    for (size_t k = 0; k < v.child_count(); ++k) {
      View* c = v.child(k);
      if (!c->active()) continue;
      // Stretching is dropped and the anchor set to the parent's top left corner, so that the
      // position computed below alone decides where the child goes.
      c->stretch.reset();
      c->stretch_x.reset();
      c->anchor = {0, 1};
      // A grid steps by its cell size and does not resize the child; a column or row steps by the
      // child's own size.
      const Vec2 cs = a.kind == ArrangeFacet::Kind::grid ? a.cell : c->size;
      // A row of a centred grid that is not full sits in the middle.
      float shift = 0;
      if (a.kind == ArrangeFacet::Kind::grid && a.center) {
        // The integer division finds the start of the current row. With 5 active children in 3
        // columns, the fourth has placed = 3, so in_row = 5 - 3 = 2; a cell width of 300 and
        // spacing of 24 shift that row by 162.
        const int in_row = std::min(columns, active - placed / columns * columns);
        shift = static_cast<float>(columns - in_row) * (cs.x + a.spacing) / 2;
      }
      // Raised only after the shift is worked out, which needs the number of children before this
      // one.
      ++placed;
      // Place the child's box top-left corner at (x, -y).
      c->position = {x + shift + c->pivot.x * cs.x * c->scale.x, -y - (1 - c->pivot.y) * cs.y * c->scale.y};
      if (a.kind == ArrangeFacet::Kind::column) {
        y += cs.y * c->scale.y + a.spacing;
      } else if (a.kind == ArrangeFacet::Kind::row) {
        x += cs.x * c->scale.x + a.spacing;
      } else {
        // The tallest scaled cell in the row decides how far down the next row starts.
        row_h = std::max(row_h, cs.y * c->scale.y);
        if (++col >= columns) {
          col = 0;
          x = a.padding;
          y += row_h + a.spacing;
          row_h = 0;
        } else {
          x += cs.x * c->scale.x + a.spacing;
        }
      }
    }
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_arrange_facet() { return std::make_unique<ArrangeKind>(); }

}  // namespace quillo
