// A live picture with round corners on a tablet-sized screen, at its size and scaled: what shows
// must be the newest frame, each pixel from its own place in it. Big pictures matter here: the
// software renderer's triangle sampling breaks only past a size.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scene_table.h"
#include "platform/picture/live_picture.h"
#include "platform/render/offscreen.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "support/fixture.h"

namespace quillo {
namespace {

constexpr int kW = 1536, kH = 1024;           // the screen
constexpr int kPicW = 1280, kPicH = 720;      // the clip
constexpr float kRadius = 24;

// Frame k: red across, green up, blue telling the frames apart.
Color expected(int x, int y, int k) {
  return {static_cast<uint8_t>(x * 255 / (kPicW - 1)), static_cast<uint8_t>(y * 255 / (kPicH - 1)), static_cast<uint8_t>(40 * k), 255};
}

std::vector<uint8_t> frame(int k) {
  std::vector<uint8_t> f(static_cast<size_t>(kPicW) * kPicH * 4);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      const Color c = expected(x, y, k);
      uint8_t* p = &f[(static_cast<size_t>(y) * kPicW + static_cast<size_t>(x)) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  return f;
}

TEST(RoundLivePicture, ShowsTheNewestFrameInPlaceAtItsSizeAndScaled) {
  struct Case {
    const char* what;
    float w, h;
  };
  const Case cases[] = {
      {"at its size", 1280, 720},
      {"scaled up, as on the tablet", 1380, 776},
      {"scaled down, as on the phone", 970, 546},
  };
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 1; k <= 4; ++k) frames.push_back(frame(k));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    Registry registry;
    Engine engine(Services{}, registry, {}, {float(kW), float(kH)}, app_engine_config());
    Scene scene(engine, "render", 0);
    OffscreenShell shell(kW, kH, std::filesystem::path(dir.path()) / "assets");
    ASSERT_TRUE(shell.ok());
    auto live = std::make_shared<LivePicture>(kPicW, kPicH);
    auto v = std::make_unique<View>("tela");
    v->position = {kW / 2.f, kH / 2.f};
    v->size = {c.w, c.h};
    v->image = ImageFacet{};
    v->image->radius = kRadius;
    v->image->live = live;
    scene.add_root(std::move(v));
    // Frames come and go as they do in the app: only what changed is painted.
    for (size_t k = 0; k < frames.size(); ++k) {
      live->write(frames[k]);
      shell.renderer().render(scene);
    }
    const int k = static_cast<int>(frames.size());
    // Inside the round corners, every pixel is the clip's pixel under it (nearest or blended
    // with a neighbour: the gradients move a few units a pixel at most).
    const float l = (kW - c.w) / 2, b = (kH - c.h) / 2;
    int wrong = 0;
    std::string first;
    for (int y = static_cast<int>(b + kRadius) + 1; y < static_cast<int>(b + c.h - kRadius) - 1; y += 3)
      for (int x = static_cast<int>(l) + 1; x < static_cast<int>(l + c.w) - 1; x += 3) {
        const int tx = std::clamp(static_cast<int>((static_cast<float>(x) + 0.5f - l) / c.w * kPicW), 0, kPicW - 1);
        const int ty = std::clamp(static_cast<int>((static_cast<float>(y) + 0.5f - b) / c.h * kPicH), 0, kPicH - 1);
        const Color want = expected(tx, ty, k), got = shell.pixel(x, y);
        if (std::abs(want.r - got.r) <= 4 && std::abs(want.g - got.g) <= 4 && std::abs(want.b - got.b) <= 2) continue;
        if (wrong++ == 0)
          first = "at (" + std::to_string(x) + ", " + std::to_string(y) + "): rgb(" + std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                  std::to_string(got.b) + "), the clip has rgb(" + std::to_string(want.r) + "," + std::to_string(want.g) + "," +
                  std::to_string(want.b) + ")";
      }
    EXPECT_EQ(wrong, 0) << "pixels not from their place in the newest frame; first " << first;
  }
}

}  // namespace
}  // namespace quillo
