// The image facet: a panel (colour, rounded corners, border, shadow), a packaged picture, an
// emoji, pixels made at run time (photos) or a live picture (video, camera), with a fill amount
// for progress bars.
//   "image": {"picture": "ui/star", "color": "#FFFFFF", "radius": 24, "shadow": true, ...}

#include <array>
#include <cmath>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"
#include "platform/render/painter.h"
#include "platform/scene/facet.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

float fill_of(const ImageFacet& im) { return std::clamp(std::isfinite(im.fill) ? im.fill : 1.f, 0.f, 1.f); }

// Where and how a picture is drawn, worked out alike when planning a frame and painting it.
struct PhotoPlan {
  std::shared_ptr<const Picture> pic;
  int tw = 0, th = 0;  // the source's size; 0: nothing usable (the placeholder shows)
  SDL_Rect src{};      // part of the source, texture rows top first
  LRect dst, whole;    // local rects: drawn (after a fill cut) and uncut
  float rad = 0;
  bool copy = false;   // drawn 1:1 from a drawn-size copy at R
  SDL_Rect R{};
  PictureKey key;
};

PhotoPlan plan_photo(Painter& pt, const ImageFacet& im, const Affine& m, const LRect& box, const Ctx& ctx, float fill) {
  PhotoPlan p;
  if (im.live) {
    p.tw = im.live->width(), p.th = im.live->height();
  } else {
    p.pic = im.pixels ? im.pixels : pt.packaged_picture(im.picture);
    if (p.pic && !p.pic->valid()) {
      pt.log_once("render: unusable pixels (" + std::to_string(p.pic->width) + "x" + std::to_string(p.pic->height) + ", " +
                  std::to_string(p.pic->rgba.size()) + " bytes)");
      p.pic.reset();
    }
    if (p.pic) p.tw = p.pic->width, p.th = p.pic->height;
  }
  if (p.tw <= 0 || p.th <= 0) return p;
  const int tw = p.tw, th = p.th;
  p.dst = box;
  p.src = {0, 0, tw, th};
  const float ta = static_cast<float>(tw) / static_cast<float>(th);
  const float ba = box.w() / std::max(1e-4f, box.h());
  if (im.circle) {
    // Cover: crop the middle of the picture to the box's shape.
    if (ta > ba) {
      const int w = std::clamp(static_cast<int>(static_cast<float>(th) * ba), 1, tw);
      p.src = {(tw - w) / 2, 0, w, th};
    } else {
      const int h = std::clamp(static_cast<int>(static_cast<float>(tw) / std::max(1e-4f, ba)), 1, th);
      p.src = {0, (th - h) / 2, tw, h};
    }
  } else if (im.preserve_aspect) {
    const Vec2 c = box.centre();
    const float w = ta > ba ? box.w() : box.h() * ta;
    const float h = ta > ba ? box.w() / std::max(1e-4f, ta) : box.h();
    p.dst = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
  }
  p.whole = p.dst;
  if (fill < 1) {
    if (im.fill_method == FillMethod::horizontal) {
      p.dst.r = p.dst.l + p.dst.w() * fill;
      p.src.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(p.src.w) * fill)));
    } else {
      p.dst.t = p.dst.b + p.dst.h() * fill;
      const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(p.src.h) * fill)));
      p.src.y += p.src.h - h;  // the bottom part: texture rows run top down
      p.src.h = h;
    }
  }
  p.rad = corner(im, p.dst);
  if (!im.live && fill >= 1 && ctx.delta_identity && axis_aligned(m)) {
    p.R = pt.snap(m, p.whole);
    if (p.R.w > 0 && p.R.h > 0 && p.R.w <= 4096 && p.R.h <= 4096) {
      p.copy = true;
      const int rp = p.rad > 0 ? std::max(1, px(p.rad * std::min(m.a, m.d))) : 0;
      p.key = {pt.source_id(p.pic), p.R.w, p.R.h, rp, p.src};
    }
  }
  return p;
}

// A picture made at run time, packaged or live. Still ones are drawn from a copy at their
// drawn size and shape; turned, animated or live ones from one whole texture.
void photo(Painter& pt, const View& v, const ImageFacet& im, const Affine& m, const LRect& box, const Ctx& ctx, float fill) {
  const PhotoPlan p = plan_photo(pt, im, m, box, ctx, fill);
  if (p.tw <= 0) return pt.placeholder(m, box, ctx);
  const SDL_Color col = sdl_color(im.color, ctx);
  const SDL_Color border = sdl_color(im.border, ctx);
  if (im.shadow) pt.shadow(m, p.dst, p.rad, static_cast<float>(col.a) / 255.f, false);
  auto draw_border = [&] {
    if (im.border_width > 0 && border.a > 0) pt.panel(m, p.dst, p.rad, {0, 0, 0, 0}, border, im.border_width);
  };
  if (col.a == 0) return draw_border();

  if (p.copy) {
    if (const CachedTex* t = pt.drawn_copy(p.key.id, *p.pic, p.src, p.R.w, p.R.h, p.key.radius)) {
      SDL_SetTextureColorMod(t->tex, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(t->tex, col.a);
      SDL_SetTextureBlendMode(t->tex, t->opaque && col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      pt.copy_unhidden(v, *t, p.R, p.key.radius);
    }
    return draw_border();
  }
  const bool untinted = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
  if (im.live && im.live->opaque && untinted && p.rad == 0 && axis_aligned(m)) {
    // A live picture shown at its size: its rows go straight to the screen, and its texture
    // is not filled for nothing (it catches up from the version when it is drawn again).
    const SDL_Rect d = pt.snap(m, p.dst);
    if (d.w == p.src.w && d.h == p.src.h && pt.copy_live_direct(*im.live, p.src, d)) return draw_border();
  }
  if (im.live && im.live->opaque && untinted && p.rad > 0 && axis_aligned(m) &&
      pt.copy_live_rounded(im.live, p.src, pt.snap(m, p.dst), std::max(1, px(p.rad * std::min(m.a, m.d)))))
    return draw_border();
  const CachedTex* t = im.live ? pt.live_texture(im.live) : pt.whole_picture(pt.source_id(p.pic), *p.pic);
  if (!t) return pt.placeholder(m, box, ctx);
  SDL_Rect src = p.src;
  if (t->w != p.tw || t->h != p.th) {  // scaled down to fit the renderer: the crop follows
    const float kx = static_cast<float>(t->w) / static_cast<float>(p.tw), ky = static_cast<float>(t->h) / static_cast<float>(p.th);
    src = {static_cast<int>(static_cast<float>(src.x) * kx), static_cast<int>(static_cast<float>(src.y) * ky),
           std::max(1, static_cast<int>(static_cast<float>(src.w) * kx)), std::max(1, static_cast<int>(static_cast<float>(src.h) * ky))};
  }
  const bool plain = t->opaque && col.a == 255 && p.rad == 0 && axis_aligned(m);
  SDL_SetTextureBlendMode(t->tex, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  pt.draw_texture(*t, src, m, p.dst, p.rad, col);
  draw_border();
}

class ImageKind final : public FacetKind {
 public:
  std::string_view key() const override { return "image"; }
  bool on(const View& v) const override { return v.image.has_value(); }
  bool in_pieces() const override { return true; }
  PaintLayer layer() const override { return PaintLayer::body; }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.image) v.image = ImageFacet{};
    auto& im = *v.image;
    check_keys(x, p,
               {"picture", "emoji", "color", "radius", "shadow", "border", "border_width", "fill", "fill_method",
                "preserve_aspect", "circle"});
    each(x, "picture", [&](const json& y) {
      im.picture = str(y, p + ".picture");
      if (im.picture.find("..") != std::string::npos || (!im.picture.empty() && im.picture[0] == '/'))
        fail(p + ".picture", "expected a picture name inside the assets folder");
    });
    each(x, "emoji", [&](const json& y) { im.emoji = str(y, p + ".emoji"); });
    each(x, "color", [&](const json& y) { im.color = color(y, p + ".color"); });
    each(x, "radius", [&](const json& y) { im.radius = num(y, p + ".radius"); });
    each(x, "shadow", [&](const json& y) { im.shadow = boolean(y, p + ".shadow"); });
    each(x, "border", [&](const json& y) { im.border = color(y, p + ".border"); });
    each(x, "border_width", [&](const json& y) { im.border_width = num(y, p + ".border_width"); });
    each(x, "fill", [&](const json& y) {
      im.fill = num(y, p + ".fill");
      if (im.fill < 0 || im.fill > 1) fail(p + ".fill", "expected a fill amount from 0 to 1");
    });
    each(x, "fill_method", [&](const json& y) {
      const std::string m = str(y, p + ".fill_method");
      if (m == "horizontal") im.fill_method = FillMethod::horizontal;
      else if (m == "vertical") im.fill_method = FillMethod::vertical;
      else fail(p + ".fill_method", "expected horizontal or vertical");
    });
    each(x, "preserve_aspect", [&](const json& y) { im.preserve_aspect = boolean(y, p + ".preserve_aspect"); });
    each(x, "circle", [&](const json& y) { im.circle = boolean(y, p + ".circle"); });
  }

  // A shadow lies offset and blurred outside the box.
  float reach(const View& v, const PaintArgs&) const override { return v.image->shadow ? 32.f : 0.f; }

  void record(const View& v, Painter& pt, const PaintArgs& a) const override {
    const ImageFacet* im = &*v.image;
    Hasher& h = pt.hash();
    h.add(im->picture);
    h.add(im->emoji);
    h.add(im->pixels ? pt.source_id(im->pixels) : 0);
    if (im->live) {
      im->live->take_posted();  // a frame handed over from another thread shows from now on
      h.add(pt.source_id(im->live));
      h.add(im->live->version());
    }
    h.add(im->color);
    h.add(im->border);
    h.add(std::array<float, 3>{im->radius, im->border_width, im->fill});
    h.add(std::array<bool, 4>{im->shadow, im->preserve_aspect, im->circle, im->fill_method == FillMethod::vertical});
    const float fill = fill_of(*im);
    pt.take_part_in_covering(v);
    const bool opaque = sdl_color(im->color, a.ctx).a == 255;
    if (fill > 0 && (im->pixels || !im->picture.empty()) && !im->live) {
      const PhotoPlan p = plan_photo(pt, *im, a.m, a.box, a.ctx, fill);
      if (p.copy) pt.plan_copy(v, p.key, p.pic, p.R, opaque);
    }
    // Plain opaque rectangles hide what lies under them too.
    if (opaque && fill >= 1 && corner(*im, a.box) == 0 && axis_aligned(a.m)) {
      SDL_Rect r{};
      if (im->live) {
        if (im->live->opaque && !im->live->empty()) r = pt.snap(a.m, plan_photo(pt, *im, a.m, a.box, a.ctx, fill).dst);
      } else if (!im->pixels && im->picture.empty() && im->emoji.empty()) {
        r = pt.snap(a.m, a.box);
      }
      if (r.w > 0 && r.h > 0) pt.add_solid(r);
    } else if (opaque && fill >= 1 && axis_aligned(a.m) && !im->live && !im->pixels && im->picture.empty() && im->emoji.empty()) {
      // A rounded panel hides what lies under it but for its corners.
      const bool border = im->border_width > 0 && sdl_color(im->border, a.ctx).a > 0;
      for (const SDL_Rect& r : panel_solid(pt.snap(a.m, a.box), a.m, corner(*im, a.box), border ? im->border_width : 0.f))
        if (r.w > 0 && r.h > 0) pt.add_solid(r);
    }
    // A live picture with round corners hides what lies under it but for its corners' rows
    // (and a pixel at the sides, where a fan may fall short of the snapped box).
    if (opaque && fill >= 1 && im->live && im->live->opaque && !im->live->empty() && corner(*im, a.box) > 0 &&
        axis_aligned(a.m)) {
      const PhotoPlan p = plan_photo(pt, *im, a.m, a.box, a.ctx, fill);
      const SDL_Rect d = pt.snap(a.m, p.dst);
      const int rp = px(p.rad * std::min(a.m.a, a.m.d)) + 1;
      const SDL_Rect band{d.x + 1, d.y + rp, d.w - 2, d.h - 2 * rp};
      if (band.w > 0 && band.h > 0) pt.add_solid(band);
    }
  }

  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    const ImageFacet& im = *v.image;
    const Affine& m = a.m;
    const LRect& box = a.box;
    const Ctx& ctx = a.ctx;
    const float fill = fill_of(im);
    if (fill <= 0) return;
    if (im.live || im.pixels || !im.picture.empty()) return photo(pt, v, im, m, box, ctx, fill);
    const CachedTex* tex = nullptr;
    bool wanted = false;
    if (!im.emoji.empty()) {
      wanted = true;
      const CachedTex* e = pt.emoji_texture(im.emoji);
      tex = e && e->tex ? e : nullptr;
      if (!tex) return;  // already logged; an emoji that cannot be drawn leaves the card plain
    }
    const SDL_Color col = sdl_color(im.color, ctx);
    const SDL_Color border = sdl_color(im.border, ctx);
    auto fill_cut = [&](LRect r) {
      if (fill >= 1) return r;
      if (im.fill_method == FillMethod::horizontal) r.r = r.l + r.w() * fill;
      else r.t = r.b + r.h() * fill;
      return r;
    };

    if (!wanted) {  // a panel
      if (col.a == 0 && (im.border_width <= 0 || border.a == 0)) return;
      const float rad = corner(im, box);
      if (im.shadow) {
        const bool covered = col.a == 255 && fill >= 1;
        // The panel is painted over the shadow at once: what it surely covers is left out.
        std::array<SDL_Rect, 2> over{};
        if (covered && axis_aligned(m)) over = panel_solid(pt.snap(m, box), m, rad, border.a > 0 ? im.border_width : 0.f);
        pt.shadow(m, box, rad, static_cast<float>(col.a) / 255.f, covered, over);
      }
      if (pt.writes_direct() && rad == 0 && fill >= 1 && (im.border_width <= 0 || border.a == 0) && axis_aligned(m)) {
        // An opaque panel or picture drawn later would paint over it.
        for (const SDL_Rect& r : pt.uncovered(v, pt.snap(m, box))) pt.fill_px(r, col);
        return;
      }
      pt.panel(m, fill_cut(box), rad, col, border, im.border_width);
      return;
    }
    if (!tex) {
      pt.placeholder(m, box, ctx);
      return;
    }

    LRect dst = box;
    SDL_Rect src{0, 0, tex->w, tex->h};
    const float ta = static_cast<float>(tex->w) / static_cast<float>(std::max(1, tex->h));
    const float ba = box.w() / std::max(1e-4f, box.h());
    const bool is_emoji = !im.pixels && im.picture.empty();
    if (im.circle && !is_emoji) {
      // Cover: crop the middle of the picture to the box's shape.
      if (ta > ba) {
        const int w = std::max(1, static_cast<int>(static_cast<float>(tex->h) * ba));
        src = {(tex->w - w) / 2, 0, w, tex->h};
      } else {
        const int h = std::max(1, static_cast<int>(static_cast<float>(tex->w) / std::max(1e-4f, ba)));
        src = {0, (tex->h - h) / 2, tex->w, h};
      }
    } else if (im.preserve_aspect || is_emoji) {
      const Vec2 c = box.centre();
      const float w = ta > ba ? box.w() : box.h() * ta;
      const float h = ta > ba ? box.w() / std::max(1e-4f, ta) : box.h();
      dst = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
    }
    const LRect whole = dst;
    const bool uncropped = src.w == tex->w && src.h == tex->h;
    if (fill < 1) {
      if (im.fill_method == FillMethod::horizontal) {
        dst.r = dst.l + dst.w() * fill;
        src.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.w) * fill)));
      } else {
        dst.t = dst.b + dst.h() * fill;
        const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.h) * fill)));
        src.y += src.h - h;  // the bottom part: texture rows run top down
        src.h = h;
      }
    }
    const float rad = is_emoji ? 0.f : corner(im, dst);
    if (im.shadow) pt.shadow(m, dst, rad, static_cast<float>(col.a) / 255.f, false);
    // Emoji go through a copy at their drawn size (a few sizes while they pulse); turned ones are scaled as drawn.
    const CachedTex* sc = nullptr;
    SDL_Rect R{};
    if (uncropped && rad == 0 && axis_aligned(m)) {
      R = pt.snap(m, whole);
      if (R.w != tex->w || R.h != tex->h) sc = pt.scaled(*tex, R.w, R.h);
    }
    if (sc) {
      SDL_Rect s2{0, 0, R.w, R.h}, d2 = R;
      if (fill < 1 && im.fill_method == FillMethod::horizontal) {
        s2.w = d2.w = static_cast<int>(std::lround(static_cast<float>(R.w) * fill));
      } else if (fill < 1) {
        const int h = static_cast<int>(std::lround(static_cast<float>(R.h) * fill));
        s2 = {0, R.h - h, R.w, h};
        d2 = {R.x, R.y + R.h - h, R.w, h};
      }
      SDL_SetTextureColorMod(sc->tex, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(sc->tex, col.a);
      if (col.a > 0 && s2.w > 0 && s2.h > 0) SDL_RenderCopy(pt.renderer(), sc->tex, &s2, &d2);
    } else {
      pt.draw_texture(*tex, src, m, dst, rad, col);
    }
    if (im.border_width > 0 && border.a > 0) pt.panel(m, dst, rad, {0, 0, 0, 0}, border, im.border_width);
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_image_facet() { return std::make_unique<ImageKind>(); }

}  // namespace quillo
