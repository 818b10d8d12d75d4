// The button facet: a tap runs its handlers; it darkens while pressed and fades while it cannot
// be used.
//   "button": {}   or   "button": {"interactable": false}

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// Holds the pressed and interactable state that style() turns into a look, and passes a tap on to
// the connected handlers.
class ButtonKind final : public FacetKind {
 public:
  std::string_view key() const override { return "button"; }
  bool on(const View& v) const override { return v.button.has_value(); }
  bool in_pieces() const override { return true; }

  void parse(View& v, const json& x, const std::string& p) const override {
    // An existing button is kept, so parsing again changes only the keys given.
    if (!v.button) v.button = ButtonFacet{};
    check_keys(x, p, {"interactable"});
    each(x, "interactable", [&](const json& y) { v.button->interactable = boolean(y, p + ".interactable"); });
  }

  std::vector<Event> events() const override { return {{"tap", ArgKind::none}}; }
  std::string_view described() const override { return "a button"; }
  void connect(View& v, std::string_view, std::function<void(const OpArg&)> fn, const LifeToken& life) const override {
    // The tap signal carries no value, so handlers get an empty OpArg. The connection is tied to
    // the life token.
    v.button->on_tap.connect([fn = std::move(fn)] { fn(OpArg{}); }, life);
  }

  bool takes_pointer(const View& v) const override { return v.button->interactable; }
  void press(View& v) const override { v.button->pressed = true; }
  void unpress(View& v) const override { v.button->pressed = false; }

  // Checks interactable again, besides takes_pointer(), and returns false without running a
  // handler when the button is off.
  bool tap(View& v, const ViewEvent& e, Engine& engine) const override {
    if (!v.button->interactable) return false;
    // The handlers run inside during(), with e as the event being handled.
    engine.during(e, [&] { v.button->on_tap.emit(); });
    return true;
  }

  void style(const View& v, PaintArgs& a) const override {
    // Multiplies what the context already holds, so the dimming adds to any tint or fade there; a
    // button both pressed and unusable gets both.
    if (v.button->pressed) a.ctx.rgb *= 0.8f;
    if (!v.button->interactable) a.ctx.alpha *= 0.5f;
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_button_facet() { return std::make_unique<ButtonKind>(); }

}  // namespace quillo
