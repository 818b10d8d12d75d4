#pragma once
// A facet kind: everything one facet of a view (text, image, button, ...) knows about itself,
// in one place: its document key and how it is read, how it answers the pointer and the keys,
// and how it is drawn. The loader, the engine's input and the renderer keep only what all
// facets share and ask the kinds in the table below for the rest. The kinds live in
// platform/facets, one file each (register_standard_facets() in platform/facets/standard.h).
//
// A facet's data stays a plain member of View (v->text, v->image, ...); a kind reads and
// writes it there. Every hook has a default that does nothing, so a kind only says what it
// does.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/scene/geometry.h"
#include "platform/scene/registry.h"
#include "platform/scene/signal.h"

namespace quillo {

class Engine;
class View;
struct InputEvent;
struct ViewEvent;
class Painter;   // platform/render/painter.h
struct PaintArgs;

// Where a facet's paint goes among the others of its view: a halo lies under the view's panel
// or picture, and the panel under its text and controls.
enum class PaintLayer { under, body, content };

class FacetKind {
 public:
  virtual ~FacetKind() = default;

  // ---- the document
  // The view key it is read from ("text", "image", ...).
  virtual std::string_view key() const = 0;
  // True when the view has this facet.
  virtual bool on(const View& v) const = 0;
  // Reads the facet from its document value onto the view, adding it when missing. Variants
  // (tablet, landscape) and pieces change only the keys they name. Bad values fail with
  // doc::fail ("$.path: expected …").
  virtual void parse(View& v, const nlohmann::json& j, const std::string& path) const = 0;
  // A piece reference may set it beside "piece" (pieces take few keys).
  virtual bool in_pieces() const { return false; }

  // ---- binding events (a document's "bindings": {"view", "event", "call", "args"})
  // An event the facet raises, and the value it hands to an operation bound without arguments
  // (ArgKind::none: nothing).
  struct Event {
    std::string_view name;
    ArgKind gives = ArgKind::none;
  };
  // Its events, in the order messages list them.
  virtual std::vector<Event> events() const { return {}; }
  // What a view needs to raise them, for messages: "a button".
  virtual std::string_view described() const { return key(); }
  // Runs `fn` with the event's value each time the view (which has the facet) raises `event`;
  // nothing once `life` has expired.
  virtual void connect(View&, std::string_view /*event*/, std::function<void(const OpArg&)> /*fn*/,
                       const LifeToken& /*life*/) const {}

  // ---- each frame
  // Time passes (before input): animations, settling.
  virtual void advance(View&, Engine&, float /*dt*/) const {}
  // Places the view's children (before input and before drawing).
  virtual void arrange(View&) const {}

  // ---- the pointer
  // The view catches the pointer (it is hit).
  virtual bool takes_pointer(const View&) const { return false; }
  // Children show, and are hit, only inside the view's box.
  virtual bool clips(const View&) const { return false; }
  // A drag over the view or its children moves its contents (a scroll view), unless a view with
  // drag handlers comes first.
  virtual bool pans(const View&) const { return false; }
  virtual void pan_press(View&) const {}
  virtual void pan_begin(View&) const {}
  // `move`: screen pixels; `scale`: pixels per layout unit.
  virtual void pan(View&, Vec2 /*move*/, float /*scale*/) const {}
  virtual void pan_end(View&, bool /*was_drag*/) const {}
  // The mouse wheel over it: `notches` up > 0.
  virtual void wheel(View&, float /*notches*/, float /*scale*/) const {}
  // The pointer went down on the view, and left it again (released or dragged away).
  virtual void press(View&) const {}
  virtual void unpress(View&) const {}
  // A tap (down and up on it, no drag): `e` is the tap event. True when the kind took it; the
  // next kinds are not asked.
  virtual bool tap(View&, const ViewEvent& /*e*/, Engine&) const { return false; }
  // Picks entry `index` as a student would (Engine::pick). True when the kind has entries.
  virtual bool choose(View&, int /*index*/, Engine&) const { return false; }

  // ---- what opens over everything (an open list): Engine::open_overlay
  // Still open; false makes the engine forget it.
  virtual bool overlay_open(const View&) const { return false; }
  // A press while open: true when it lands on the overlay, false closes it (overlay_close).
  virtual bool overlay_press(View&, Vec2 /*at*/, Engine&) const { return false; }
  // The pointer moved while pressed on the overlay; `dragging` starts false each press.
  virtual void overlay_move(View&, Vec2 /*at*/, Vec2 /*press_at*/, bool& /*dragging*/, Engine&) const {}
  virtual void overlay_release(View&, Vec2 /*at*/, Engine&) const {}
  virtual void overlay_wheel(View&, float /*notches*/) const {}
  virtual void overlay_close(View&) const {}

  // ---- the keys (the focused view's kinds get them: text, backspace, enter)
  virtual void key(View&, const InputEvent&, Engine&) const {}
  virtual void focus_changed(View&, bool /*focused*/, Engine&) const {}

  // ---- drawing (platform/render/painter.h)
  virtual PaintLayer layer() const { return PaintLayer::content; }
  // Shows the view's text in its own way (a field), so the text facet does not draw it.
  virtual bool shows_text() const { return false; }
  // Draws outside its box, so an empty box still draws (text that overflows).
  virtual bool draws_outside_box(const View&) const { return false; }
  // Colour and transform changes for the view and its children (pressed, dimmed, effects).
  virtual void style(const View&, PaintArgs&) const {}
  // How far past its box what it paints reaches (shadows, halos), layout units.
  virtual float reach(const View&, const PaintArgs&) const { return 0; }
  // Notes what it is about to paint (Painter::hash, Painter::extend_area); nothing is drawn.
  virtual void record(const View&, Painter&, const PaintArgs&) const {}
  virtual void paint(const View&, Painter&, const PaintArgs&) const {}
  // After the children, inside the view's clip (a scroll thumb).
  virtual void paint_over(const View&, Painter&, const PaintArgs&) const {}
  // Painted after the whole tree, over everything (an open list).
  virtual bool on_top(const View&) const { return false; }
  virtual void record_on_top(View&, Painter&) const {}
  virtual void paint_on_top(View&, Painter&) const {}
};

// The kinds on one view, in table order: looked up once where a view is visited often (each
// frame's walks), then asked hook by hook.
class FacetList {
 public:
  static constexpr size_t kMax = 32;
  void push(const FacetKind* k) { kinds_[n_++] = k; }
  const FacetKind* const* begin() const { return kinds_; }
  const FacetKind* const* end() const { return kinds_ + n_; }
  bool empty() const { return n_ == 0; }

 private:
  const FacetKind* kinds_[kMax];
  size_t n_ = 0;
};

// The kinds, in document order: the order keys are listed in messages and facets act on a view.
class FacetTable {
 public:
  // A kind of an existing key replaces it; at most FacetList::kMax kinds.
  void add(std::unique_ptr<FacetKind> kind);
  const FacetKind* find(std::string_view key) const;
  const std::vector<const FacetKind*>& kinds() const { return list_; }
  // The kinds on a view, in table order.
  template <class F>
  void each_on(const View& v, F&& fn) const {
    for (const FacetKind* k : list_)
      if (k->on(v)) fn(*k);
  }
  FacetList on(const View& v) const {
    FacetList out;
    for (const FacetKind* k : list_)
      if (k->on(v)) out.push(k);
    return out;
  }
  bool empty() const { return list_.empty(); }

 private:
  std::vector<std::unique_ptr<FacetKind>> owned_;
  std::vector<const FacetKind*> list_;
};

// The one table of the process, filled once at start-up.
FacetTable& facet_table();

}  // namespace quillo
