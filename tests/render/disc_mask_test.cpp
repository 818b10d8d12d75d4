// The disc mask measured a quarter at a time gives every pixel the coverage it has on its own,
// and corners blended from it in place match SDL's copies of the disc as a texture.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/render/disc_mask.h"

namespace quillo {
namespace {

// A pixel as fill_disc should leave it: white, its own coverage as alpha.
uint32_t measured(int x, int y, int r, int inner) { return (disc_coverage(x, y, r, inner) << 24) | 0x00FFFFFFu; }

TEST(DiscMask, EveryPixelHasItsOwnCoverage) {
  struct Case {
    int r, inner;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{7, 0}, Case{24, 0}, Case{48, 0}, Case{360, 0}, Case{512, 0}, Case{5, 3},
                       Case{48, 44}, Case{60, 1}, Case{300, 290}}) {
    const int side = 2 * c.r, pitch = side + 3;  // a pitch wider than the disc: nothing past a row is written
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * static_cast<size_t>(side), 0xDEADBEEFu);
    fill_disc(px.data(), pitch, c.r, c.inner);
    int wrong = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint32_t want = x < side ? measured(x, y, c.r, c.inner) : 0xDEADBEEFu;
        wrong += px[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)] != want;
      }
    EXPECT_EQ(wrong, 0) << "r " << c.r << " inner " << c.inner;
  }
}

// The four corners as the renderer drew them before: a disc texture, colour and alpha modulated,
// copied a quarter at a time by SDL's software renderer.
void sdl_corners(SDL_Surface* s, const SDL_Rect& clip, const SDL_Rect& R, int r, SDL_Color c) {
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(s);
  SDL_Surface* disc = SDL_CreateRGBSurfaceWithFormat(0, 2 * r, 2 * r, 32, SDL_PIXELFORMAT_ARGB8888);
  fill_disc(static_cast<uint32_t*>(disc->pixels), disc->pitch / 4, r, 0);
  SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, disc);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(t, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t, c.a);
  SDL_RenderSetClipRect(sdl, &clip);
  const SDL_Rect src[4] = {{0, 0, r, r}, {r, 0, r, r}, {0, r, r, r}, {r, r, r, r}};
  const SDL_Rect dst[4] = {{R.x, R.y, r, r}, {R.x + R.w - r, R.y, r, r}, {R.x, R.y + R.h - r, r, r}, {R.x + R.w - r, R.y + R.h - r, r, r}};
  for (int k = 0; k < 4; ++k) SDL_RenderCopy(sdl, t, &src[k], &dst[k]);
  SDL_RenderFlush(sdl);
  SDL_DestroyTexture(t);
  SDL_FreeSurface(disc);
  SDL_DestroyRenderer(sdl);
}

TEST(DiscMask, CornersBlendedInPlaceMatchSdlsCopies) {
  constexpr int W = 320, H = 220;
  struct Case {
    SDL_Rect box;
    int r;
    SDL_Color c;
    SDL_Rect clip;
  };
  const SDL_Rect all{0, 0, W, H};
  const Case cases[] = {
      {{10, 10, 200, 100}, 14, {107, 112, 128, 255}, all},  // opaque, coloured
      {{11, 13, 201, 99}, 30, {255, 255, 255, 0x22}, all},  // translucent white, odd sizes
      {{40, 20, 180, 180}, 90, {31, 58, 147, 200}, all},     // a circle
      {{0, 0, 3, 2}, 1, {0, 0, 0, 100}, all},               // the smallest corner
      {{-20, 30, 150, 150}, 60, {255, 201, 60, 128}, {5, 40, 200, 100}},  // clipped, partly off the surface
  };
  for (const Case& k : cases) {
    SDL_Surface* want = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* got = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(want && got);
    // A background of every colour and alpha, so each channel's blend is seen.
    for (SDL_Surface* s : {want, got})
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = static_cast<uint32_t>(y * W + x) * 2654435761u;
    sdl_corners(want, k.clip, k.box, k.r, k.c);
    const uint8_t rgba[4] = {k.c.r, k.c.g, k.c.b, k.c.a};
    blend_disc_corners(static_cast<uint32_t*>(got->pixels), got->pitch / 4, {k.clip.x, k.clip.y, k.clip.w, k.clip.h},
                       {k.box.x, k.box.y, k.box.w, k.box.h}, k.r, rgba);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      wrong += std::memcmp(static_cast<uint8_t*>(want->pixels) + y * want->pitch, static_cast<uint8_t*>(got->pixels) + y * got->pitch, W * 4) != 0;
    EXPECT_EQ(wrong, 0) << "rows differ, r " << k.r;
    SDL_FreeSurface(want);
    SDL_FreeSurface(got);
  }
}

}  // namespace
}  // namespace quillo
