// The text facet: a text in the view's box, shrunk to fit unless told otherwise.
//   "text": "Olá"   or   "text": {"text": "Olá", "size": 48, "color": "#22223B", "align": "left", ...}

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// record and paint work as a pair: record hashes what the text looks like and measures where it
// lands, and paint draws it. Both call pt.text with the same arguments, and must go on doing so,
// or the recorded area would no longer match what is drawn.
class TextKind final : public FacetKind {
 public:
  std::string_view key() const override { return "text"; }
  bool on(const View& v) const override { return v.text.has_value(); }
  bool in_pieces() const override { return true; }
  // True whatever the facet's fit setting, so callers can't take the box as the limit of what a
  // text covers.
  bool draws_outside_box(const View&) const override { return true; }

  void parse(View& v, const json& x, const std::string& p) const override {
    // A facet already on the view is kept, so reading again changes only the keys given; a plain
    // string replaces the words and leaves size, color and the rest alone.
    if (!v.text) v.text = TextFacet{};
    auto& t = *v.text;
    if (x.is_string()) {
      t.text = str(x, p);
      return;
    }
    check_keys(x, p, {"text", "size", "color", "align", "valign", "wrap", "bold", "fit"});
    each(x, "text", [&](const json& y) { t.text = str(y, p + ".text"); });
    each(x, "size", [&](const json& y) {
      t.size = num(y, p + ".size");
      if (t.size <= 0 || t.size > 1000) fail(p + ".size", "expected a size above 0 and at most 1000");
    });
    each(x, "color", [&](const json& y) { t.color = color(y, p + ".color"); });
    each(x, "align", [&](const json& y) {
      const std::string a = str(y, p + ".align");
      if (a == "left") t.align = HAlign::left;
      else if (a == "center") t.align = HAlign::center;
      else if (a == "right") t.align = HAlign::right;
      else fail(p + ".align", "expected left, center or right, found " + describe(y));
    });
    each(x, "valign", [&](const json& y) {
      const std::string a = str(y, p + ".valign");
      if (a == "top") t.valign = VAlign::top;
      else if (a == "middle") t.valign = VAlign::middle;
      else if (a == "bottom") t.valign = VAlign::bottom;
      else fail(p + ".valign", "expected top, middle or bottom, found " + describe(y));
    });
    each(x, "wrap", [&](const json& y) { t.wrap = boolean(y, p + ".wrap"); });
    each(x, "bold", [&](const json& y) { t.bold = boolean(y, p + ".bold"); });
    each(x, "fit", [&](const json& y) { t.fit = boolean(y, p + ".fit"); });
  }

  // A new field that alters the drawing has to be added to the hash here, or changing it would
  // leave the hash the same.
  void record(const View& v, Painter& pt, const PaintArgs& a) const override {
    const TextFacet& t = *v.text;
    Hasher& h = pt.hash();
    h.add(t.text);
    h.add(t.size);
    h.add(t.color);
    h.add(std::array<int, 6>{static_cast<int>(t.align), static_cast<int>(t.valign), t.wrap, t.bold, t.fit, 1});
    // This comes after the hashing, so a change of words still counts while text_shown is set;
    // only the area is skipped, as paint draws nothing then.
    if (a.text_shown) return;
    // Text that may not fit grows past its box: the area is where it lands.
    const LRect at = pt.text(t.text, style_of(t), a.m, a.base, a.box, a.ctx);
    if (!at.empty()) pt.extend_area(pt.bounds(a.m, at.outset(2)));
  }

  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    if (!a.text_shown) pt.text(v.text->text, style_of(*v.text), a.m, a.base, a.box, a.ctx);
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_text_facet() { return std::make_unique<TextKind>(); }

}  // namespace quillo
