#pragma once
// A software renderer on an ARGB8888 surface, for the renderer's parts taken one at a time.

#include <SDL.h>

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "platform/picture/picture.h"
#include "platform/render/render_target.h"

namespace quillo::render_test {

class OnSurface : public ::testing::Test {
 protected:
  static constexpr int W = 200, H = 160;
  OnSurface() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    target_ = std::make_unique<RenderTarget>(sdl_);
    target_->W = W, target_->H = H;
    target_->damage = {0, 0, W, H};
    clear(0xFFFFFFFF);
  }
  ~OnSurface() override {
    target_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  void SetUp() override { ASSERT_NE(sdl_, nullptr) << SDL_GetError(); }

  void clear(uint32_t argb) {
    SDL_RenderFlush(sdl_);
    SDL_FillRect(surface_, nullptr, argb);
  }
  // The pixel at (x, y) from the top left, as ARGB.
  uint32_t at(int x, int y) {
    SDL_RenderFlush(sdl_);
    return static_cast<const uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x];
  }
  int count(uint32_t argb) {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) n += at(x, y) == argb;
    return n;
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<RenderTarget> target_;
};

inline std::shared_ptr<Picture> solid_picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  auto p = std::make_shared<Picture>();
  p->width = w, p->height = h;
  p->rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < p->rgba.size(); i += 4) p->rgba[i] = r, p->rgba[i + 1] = g, p->rgba[i + 2] = b, p->rgba[i + 3] = a;
  return p;
}

}  // namespace quillo::render_test
