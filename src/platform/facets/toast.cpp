// The toast facet: a short message in a dark rounded box near the bottom of the screen, over
// everything, fading in and out. Code shows one with show_toast (platform/scene/feedback.h).
//   "toast": {"text": "Foto salva · Photo saved", "seconds": 2.2}

#include <algorithm>
#include <array>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

constexpr float kFadeIn = 0.15f, kFadeOut = 0.4f;

float toast_alpha(const ToastFacet& t) {
  return std::clamp(std::min(t.time / kFadeIn, (t.seconds - t.time) / kFadeOut), 0.f, 1.f);
}

// The box in layout units of the screen (pixels / k), y up.
struct ToastBox {
  float k = 1;
  LRect box;
};
ToastBox toast_box(const View& v, Vec2 screen) {
  float k = v.local_to_screen().scale_y();
  if (!(k > 0.05f && k < 20)) k = 1;
  const float w = screen.x / k, h = screen.y / k;
  const float bw = std::min(w * 0.88f, 1500.f), bh = 170.f;
  const float b = std::max(120.f, h * 0.09f);
  return {k, {(w - bw) / 2, b, (w + bw) / 2, b + bh}};
}

class ToastKind final : public FacetKind {
 public:
  std::string_view key() const override { return "toast"; }
  bool on(const View& v) const override { return v.toast.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.toast) v.toast = ToastFacet{};
    check_keys(x, p, {"text", "seconds"});
    each(x, "text", [&](const json& y) { v.toast->text = str(y, p + ".text"); });
    each(x, "seconds", [&](const json& y) {
      v.toast->seconds = num(y, p + ".seconds");
      if (!(v.toast->seconds > 0 && v.toast->seconds <= 30)) fail(p + ".seconds", "expected seconds above 0 and at most 30");
    });
  }

  void advance(View& v, Engine&, float dt) const override {
    if (v.toast->playing()) v.toast->time += dt;
  }

  bool on_top(const View& v) const override { return v.toast->playing() && !v.toast->text.empty(); }

  void record_on_top(View& v, Painter& pt) const override {
    const ToastBox tb = toast_box(v, pt.screen());
    Hasher& h = pt.hash();
    h.add(std::string("toast"));
    h.add(v.toast->text);
    h.add(std::array<float, 2>{toast_alpha(*v.toast), tb.k});
    const SDL_Rect r = pt.bounds(Affine::scale(tb.k, tb.k), tb.box.outset(24));
    pt.extend_area(r);
  }

  void paint_on_top(View& v, Painter& pt) const override {
    const ToastBox tb = toast_box(v, pt.screen());
    const Affine m = Affine::scale(tb.k, tb.k);
    Ctx ctx;
    ctx.alpha = toast_alpha(*v.toast);
    if (ctx.alpha <= 0) return;
    pt.shadow(m, tb.box, 48, ctx.alpha, true);
    pt.panel(m, tb.box, 48, sdl_color(Color::hex(0x2B2D42), ctx), {}, 0);
    TextStyle st;
    st.size = 60;
    st.color = Color::hex(0xFFFFFF);
    st.bold = true;
    st.wrap = true;
    st.fit = true;
    // The words fade later than their box: white words at the fading box's own alpha would melt
    // into a light screen long before the box does, leaving an empty grey bar.
    Ctx words = ctx;
    words.alpha = std::min(1.f, ctx.alpha * 3);
    pt.text(v.toast->text, st, m, m, tb.box.inset(28), words);
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_toast_facet() { return std::make_unique<ToastKind>(); }

}  // namespace quillo
