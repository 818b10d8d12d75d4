// The input facet: a text field. A tap focuses it; typed text goes to the focused field (up to
// its limit, counted in characters); Enter ends the editing and sends.
//   "input": {"placeholder": "E-mail", "limit": 80, "password": false, "size": 56}

#include <algorithm>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/text/utf8.h"

namespace quillo {

namespace {

using namespace doc;

// Holds no state of its own. The text, the focus flag and the signals live in the view's
// InputFacet, which each method reaches through the view it is handed.
class InputKind final : public FacetKind {
 public:
  std::string_view key() const override { return "input"; }
  bool on(const View& v) const override { return v.input.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    // A facet already on the view is kept, so a second parse writes over it instead of starting
    // afresh.
    if (!v.input) v.input = InputFacet{};
    check_keys(x, p, {"text", "placeholder", "limit", "password", "size"});
    each(x, "text", [&](const json& y) { v.input->text = str(y, p + ".text"); });
    each(x, "placeholder", [&](const json& y) { v.input->placeholder = str(y, p + ".placeholder"); });
    each(x, "limit", [&](const json& y) {
      // Refuses negative numbers and fractions, even 80.0. A limit of 0 means no limit, as key
      // tests for it.
      if (!y.is_number_unsigned()) fail(p + ".limit", "expected a whole number of 0 or more");
      v.input->char_limit = y.get<size_t>();
    });
    each(x, "password", [&](const json& y) { v.input->password = boolean(y, p + ".password"); });
    each(x, "size", [&](const json& y) { v.input->size = num(y, p + ".size"); });
  }

  // Each hands over the text: "edit" on every change, "end_edit" when the focus leaves, "submit"
  // on Enter.
  std::vector<Event> events() const override {
    return {{"edit", ArgKind::text}, {"end_edit", ArgKind::text}, {"submit", ArgKind::text}};
  }
  std::string_view described() const override { return "a text input"; }
  void connect(View& v, std::string_view event, std::function<void(const OpArg&)> fn, const LifeToken& life) const override {
    auto with_text = [fn = std::move(fn)](const std::string& t) {
      OpArg a;
      a.s = t;
      fn(a);
    };
    // Any name other than edit or submit lands on end_edit, so an event added to the list above
    // needs its own branch here.
    if (event == "edit") v.input->on_change.connect(with_text, life);
    else if (event == "submit") v.input->on_submit.connect(with_text, life);
    else v.input->on_end_edit.connect(with_text, life);
  }

  // ---- the pointer and the keys

  bool takes_pointer(const View&) const override { return true; }

  bool tap(View& v, const ViewEvent&, Engine& engine) const override {
    engine.focus(&v);
    return true;
  }

  void focus_changed(View& v, bool focused, Engine& engine) const override {
    v.input->focused = focused;
    if (focused) return;
    // Handlers get a copy, so one that changes the field's text does not alter the string being
    // handed round.
    const std::string t = v.input->text;
    const ViewEvent e{ViewEvent::Kind::end_edit, &v, engine.pointer_at(), {}, engine.press_at(), nullptr, nullptr};
    engine.during(e, [&] { v.input->on_end_edit.emit(t); });
  }

  void key(View& v, const InputEvent& e, Engine& engine) const override {
    auto& in = *v.input;
    const ViewEvent edit{ViewEvent::Kind::edit, &v, engine.pointer_at(), {}, engine.press_at(), nullptr, nullptr};
    switch (e.kind) {
      case InputEvent::Kind::text: {
        // The whole new text is cut, not just the addition: with a limit of 5, "abcd" plus "xyz"
        // becomes "abcde".
        std::string next = in.text + text::sanitize(e.text);
        if (in.char_limit > 0 && text::length(next) > in.char_limit) next = text::first(next, in.char_limit);
        // Typing into a full field changes nothing, so no edit event goes out.
        if (next == in.text) return;
        // Stored before the signal goes out, so a handler that reads the field sees the new text.
        in.text = next;
        engine.during(edit, [&] { in.on_change.emit(in.text); });
        return;
      }
      case InputEvent::Kind::backspace:
        if (in.text.empty()) return;
        in.text = text::pop_back(in.text);
        engine.during(edit, [&] { in.on_change.emit(in.text); });
        return;
      case InputEvent::Kind::enter: {
        // Enter ends the editing and then sends the form, as the form's main control would.
        Signal<const std::string&> handlers = in.on_submit;
        const std::string sent = in.text;
        // Losing the focus can run end_edit handlers, which may change the field. The submit
        // handlers and the text were copied first, and the field is not touched after this call.
        engine.focus(nullptr);
        handlers.emit(sent);
        return;
      }
      default: return;
    }
  }

  // ---- drawing

  bool shows_text() const override { return true; }

  void record(const View& v, Painter& pt, const PaintArgs&) const override {
    const InputFacet& in = *v.input;
    // These are the facet's values that paint reads. One that paint comes to use must be added
    // here too, or a change to it would leave the hash as it was.
    pt.hash().add(in.text);
    pt.hash().add(in.placeholder);
    pt.hash().add(std::array<float, 3>{in.size, static_cast<float>(in.focused), static_cast<float>(in.password)});
  }

  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    const InputFacet& in = *v.input;
    const LRect& box = a.box;
    // The border is 4 wide with focus. Without focus it is 2, or 0 when the view has an image
    // facet to draw its own panel.
    field_background(pt, v, a.m, box, a.ctx, in.focused ? kBrand : kFieldBorder, in.focused ? 4.f : v.image ? 0.f : 2.f);
    // A fifth of the height, within bounds: a box 100 high gets 20, one 30 high gets 8 instead of
    // 6, one 200 high gets 32 instead of 40.
    const float pad = std::clamp(box.h() * 0.2f, 8.f, 32.f);
    const LRect area{box.l + pad, box.b, box.r - pad, box.t};
    TextStyle st;
    st.size = in.size;
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = false, st.keep_end = true;
    if (v.text) st.color = v.text->color, st.bold = v.text->bold;
    std::string shown;
    if (in.text.empty()) {
      shown = in.placeholder;
      st.color = kPlaceholder;
      st.keep_end = false;
      st.fit = true;
    } else if (in.password) {
      // Counts characters, not bytes, so an accented letter gets one mark. The cap of 2000 bounds
      // the string built on each paint.
      const size_t n = std::min<size_t>(text::length(in.text), 2000);
      for (size_t k = 0; k < n; ++k) shown += "\xE2\x80\xA2";
    } else {
      shown = in.text;
    }
    const LRect drawn = pt.text(shown, st, a.m, a.base, area, a.ctx);
    if (in.focused) {
      // With no typed text, what was drawn is the placeholder, so the caret stands at the left
      // edge instead of after it. Otherwise it follows the text, but not past the right edge.
      const float x = in.text.empty() || drawn.empty() ? area.l : std::min(drawn.r, area.r);
      const float h = std::min(box.h() * 0.8f, in.size * 1.15f);
      // At least 3 local units, and more when the view is scaled down so that it still covers 2
      // screen pixels: at scale 0.5 the width is 4 units.
      const float w = std::max(3.f, 2.f / std::max(1e-4f, a.base.scale_x()));
      const float y = box.centre().y;
      pt.panel(a.m, {x, y - h / 2, x + w, y + h / 2}, 0, sdl_color(kBrand, a.ctx), {}, 0);
    }
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_input_facet() { return std::make_unique<InputKind>(); }

}  // namespace quillo
