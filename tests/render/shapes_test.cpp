// The renderer's shapes on their own: direct pixel writes agree with SDL's, rounded boxes
// leave their corners, any transform covers the same pixels, and nothing lands outside the
// part of the screen being painted.

#include "platform/render/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/render_parts.h"

namespace quillo::render_test {
namespace {

int channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
// SDL blends one-colour copies with its portable C code on x86; on ARM its NEON code takes
// another rounding (up to 4 a channel apart, measured under qemu), so there the direct path is
// held near SDL's pixels rather than to the bit.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kSdlBlendsInC = true;
#else
constexpr bool kSdlBlendsInC = false;
#endif

class ShapesTest : public OnSurface {
 protected:
  Shapes shapes{*target_};
  // Local units are pixels, y up.
  Affine identity;
};

TEST_F(ShapesTest, DirectFillsBlendAsSdlDoes) {
  struct Case {
    SDL_Color c;
    uint32_t under;
  };
  const Case cases[] = {{{0x20, 0x40, 0xE0, 255}, 0xFFFFFFFF}, {{0xE0, 0x20, 0x20, 128}, 0xFFFFFFFF},
                        {{0x10, 0xF0, 0x30, 1}, 0xFF808080},   {{0xFF, 0xFF, 0xFF, 254}, 0xFF000000},
                        {{0x00, 0x00, 0x00, 77}, 0xFF3C7AB0}};
  for (const Case& k : cases) {
    clear(k.under);
    target_->direct = nullptr;
    shapes.fill_px({10, 10, 20, 20}, k.c);
    const uint32_t by_sdl = at(15, 15);
    clear(k.under);
    target_->direct = surface_;
    shapes.fill_px({10, 10, 20, 20}, k.c);
    const uint32_t direct = at(15, 15);
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(channel(direct, shift) - channel(by_sdl, shift)), 1)
          << "alpha " << int(k.c.a) << " over " << std::hex << k.under << ": " << direct << " against " << by_sdl;
    EXPECT_EQ(at(9, 9), k.under) << "outside the rectangle";
    EXPECT_EQ(at(30, 30), k.under) << "outside the rectangle";
  }
}

// Shadows and round corners are one-colour textures the direct path blends itself: over a
// background of every shade and some transparency, the same bytes as SDL's copies. (A
// translucent fill may differ by one, as above: there only the corners are compared.)
TEST_F(ShapesTest, DirectShadowsAndCornersAreSdlsToTheBit) {
  auto paint_under = [&] {
    SDL_RenderFlush(sdl_);
    auto* px = static_cast<uint32_t*>(surface_->pixels);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t v = static_cast<uint32_t>(x * 37 + y * 11);
        px[y * surface_->pitch / 4 + x] = (y % 5 ? 0xFF000000u : (v * 7 & 0xFF) << 24) | (v & 0xFF) << 16 | (v * 3 & 0xFF) << 8 | (static_cast<uint32_t>(x ^ y) & 0xFF);
      }
  };
  struct Case {
    float shadow_alpha;
    SDL_Color fill, border;
    float radius, border_w;
  };
  const Case cases[] = {
      {1, {255, 255, 255, 255}, {}, 24, 0},                          // no modulation: SDL's plain blend
      {0.5f, {0x3B, 0xA7, 0xF2, 255}, {}, 32, 0},                    // a colour; a fainter shadow
      {1, {0x20, 0x20, 0x20, 255}, {0xE0, 0x10, 0x40, 255}, 20, 5},  // a ring round it
      {1, {0xF2, 0x8C, 0x28, 128}, {}, 12, 0},                       // translucent corners
  };
  const SDL_Rect clips[] = {{0, 0, W, H}, {30, 25, 90, 70}};
  for (const Case& k : cases)
    for (const SDL_Rect& damage : clips) {
      std::vector<uint32_t> by_sdl;
      for (SDL_Surface* direct : {static_cast<SDL_Surface*>(nullptr), surface_}) {
        paint_under();
        target_->damage = damage;
        target_->direct = direct;
        target_->set_clip(false, {});
        shapes.shadow(identity, {25, 30, 175, 130}, k.radius, k.shadow_alpha, false);
        shapes.panel(identity, {25, 30, 175, 130}, k.radius, k.fill, k.border, k.border_w);
        SDL_RenderFlush(sdl_);
        const auto* px = static_cast<const uint32_t*>(surface_->pixels);
        std::vector<uint32_t> now(px, px + W * H);
        if (!direct) {
          by_sdl = std::move(now);
          continue;
        }
        const int r = static_cast<int>(k.radius);
        const SDL_Rect corners[4] = {{25, 30, r, r}, {175 - r, 30, r, r}, {25, 130 - r, r, r}, {175 - r, 130 - r, r, r}};
        int differ = 0, most = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const SDL_Point p{x, y};
            bool compared = k.fill.a == 255;
            for (const SDL_Rect& c : corners) compared = compared || SDL_PointInRect(&p, &c);
            const uint32_t a = now[static_cast<size_t>(y * W + x)], b = by_sdl[static_cast<size_t>(y * W + x)];
            if (!compared || a == b) continue;
            ++differ;
            for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
          }
        const std::string which = "fill alpha " + std::to_string(k.fill.a) + ", damage " + std::to_string(damage.w) + "x" + std::to_string(damage.h);
        if (kSdlBlendsInC) {
          EXPECT_EQ(differ, 0) << which;
        } else {
          EXPECT_LE(most, 4) << which << ": " << differ << " pixels differ";
        }
      }
    }
}

TEST_F(ShapesTest, NothingLandsOutsideTheVisibleArea) {
  target_->damage = {50, 40, 60, 50};
  for (SDL_Surface* direct : {static_cast<SDL_Surface*>(nullptr), surface_}) {
    clear(0xFFFFFFFF);
    target_->direct = direct;
    target_->set_clip(false, {});
    shapes.fill_px({0, 0, W, H}, {0, 0, 0, 255});
    shapes.panel(identity, {0, 0, float(W), float(H)}, 30, {0, 0, 0, 255}, {255, 0, 0, 255}, 4);
    shapes.shadow(identity, {20, 20, 180, 140}, 16, 1, false);
    EXPECT_EQ(count(0xFFFFFFFF), W * H - 60 * 50) << (direct ? "direct" : "through SDL");
  }
}

TEST_F(ShapesTest, RoundedBoxesLeaveTheirCornersAlikeForAnyTransform) {
  const LRect box{20, 20, 180, 140};
  shapes.panel(identity, box, 30, {0, 0, 0, 255}, {}, 0);
  EXPECT_EQ(at(21, 21), 0xFFFFFFFFu) << "corner left clear";
  EXPECT_EQ(at(100, 80), 0xFF000000u);
  EXPECT_EQ(at(100, 21), 0xFF000000u) << "straight edge filled";
  const int axis_aligned = W * H - count(0xFFFFFFFF);

  // Turned the least bit: drawn as a fan, not in pixel pieces.
  clear(0xFFFFFFFF);
  Affine turned;
  turned.b = 0.001f;
  shapes.panel(turned, box, 30, {0, 0, 0, 255}, {}, 0);
  EXPECT_EQ(at(21, 21), 0xFFFFFFFFu);
  const int fan = W * H - count(0xFFFFFFFF);
  EXPECT_NEAR(fan, axis_aligned, axis_aligned / 50);
}

TEST_F(ShapesTest, ABorderLeavesATransparentInsideClear) {
  for (float b : {0.f, 0.01f}) {
    clear(0xFFFFFFFF);
    Affine m;
    m.b = b;
    shapes.panel(m, {20, 20, 180, 140}, 12, {0, 0, 0, 0}, {255, 0, 0, 255}, 6);
    EXPECT_EQ(at(100, 80), 0xFFFFFFFFu) << "inside, turned by " << b;
    EXPECT_EQ(at(100, 160 - 23), 0xFFFF0000u) << "on the border, turned by " << b;
  }
}

TEST_F(ShapesTest, ACoveredShadowSkipsItsMiddle) {
  shapes.shadow(identity, {40, 40, 160, 120}, 16, 1, true);
  EXPECT_EQ(at(100, 80), 0xFFFFFFFFu) << "under the panel";
  EXPECT_NE(at(100, 160 - 35), 0xFFFFFFFFu) << "below the box, offset down";
  clear(0xFFFFFFFF);
  shapes.shadow(identity, {40, 40, 160, 120}, 16, 1, false);
  EXPECT_NE(at(100, 80), 0xFFFFFFFFu);
}

TEST_F(ShapesTest, OutlinesRunCounterClockwiseWithMorePointsForBiggerCorners) {
  const LRect r{0, 0, 100, 60};
  EXPECT_EQ(Shapes::outline(r, 0, 0).size(), 4u);
  EXPECT_EQ(Shapes::outline(r, 10, 0.5f).size(), 4u) << "a corner under a pixel is square";
  const auto small = Shapes::outline(r, 10, 10), big = Shapes::outline(r, 10, 60);
  EXPECT_LT(small.size(), big.size());
  double area = 0;  // shoelace: positive when counter-clockwise
  for (size_t k = 0; k < big.size(); ++k) {
    const Vec2 a = big[k], b = big[(k + 1) % big.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  EXPECT_GT(area, 0);
  EXPECT_NEAR(area / 2, 100 * 60 - (4 - 3.14159) * 100, 40) << "the corners' area is cut off";
  for (const Vec2& p : Shapes::outline(r, 500, 500)) EXPECT_TRUE(p.x >= -1e-3f && p.x <= 100.001f && p.y >= -1e-3f && p.y <= 60.001f);
}

}  // namespace
}  // namespace quillo::render_test
