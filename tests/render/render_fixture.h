#pragma once
// A small screen with an offscreen shell, a scene to hang views on, and the SDL log captured.

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/offscreen.h"
#include "app/scene_table.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "support/fixture.h"

namespace quillo {

inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace render_test {

inline bool near(Color a, Color b, int tol = 4) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline const Color kBg = Color::hex(0xFFF8EE);
inline const Color kRed = Color::hex(0xE02020);
inline const Color kGreen = Color::hex(0x20C040);
inline const Color kBlue = Color::hex(0x2040E0);

// Ink pixels (different from the background) counted inside and outside a rect (y up).
struct InkCount {
  int inside = 0, outside = 0;
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;  // of the ink inside
};

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int W = 400, H = 300;

  explicit RenderTest(FontPaths fonts = FontPaths::debian())
      : engine_(Services{}, registry_, {}, {float(W), float(H)}, app_engine_config()), scene_(engine_, "render", 0) {
    SDL_LogGetOutputFunction(&old_fn_, &old_data_);
    SDL_LogSetOutputFunction(&RenderTest::capture, this);
    std::filesystem::create_directories(assets());
    shell_ = std::make_unique<OffscreenShell>(W, H, assets(), std::move(fonts));
  }
  ~RenderTest() override { SDL_LogSetOutputFunction(old_fn_, old_data_); }

  std::filesystem::path assets() const { return std::filesystem::path(dir_.path()) / "assets"; }

  // A view with its box centred on `centre` (screen pixels for roots, parent units for children).
  View* add(View* parent, Vec2 centre, Vec2 size) {
    auto v = std::make_unique<View>("v" + std::to_string(++count_));
    v->position = centre;
    v->size = size;
    return parent ? parent->add_child(std::move(v)) : scene_.add_root(std::move(v));
  }
  View* panel(View* parent, Vec2 centre, Vec2 size, Color c, float radius = 0) {
    View* v = add(parent, centre, size);
    v->image = ImageFacet{};
    v->image->color = c;
    v->image->radius = radius;
    return v;
  }
  View* label(View* parent, Vec2 centre, Vec2 size, std::string text, float text_size = 32) {
    View* v = add(parent, centre, size);
    v->text = TextFacet{};
    v->text->text = std::move(text);
    v->text->size = text_size;
    return v;
  }

  void draw() { shell_->render(scene_); }
  Color at(int x, int y) { return shell_->pixel(x, y); }
  // Ink within [x0, x1) × [y0, y1) and elsewhere on the screen.
  InkCount ink(int x0, int y0, int x1, int y1) {
    InkCount c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (near(at(x, y), kBg, 2)) continue;
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
          ++c.inside;
          c.min_x = std::min(c.min_x, x), c.max_x = std::max(c.max_x, x);
          c.min_y = std::min(c.min_y, y), c.max_y = std::max(c.max_y, y);
        } else {
          ++c.outside;
        }
      }
    return c;
  }
  int logged(const std::string& needle) const {
    return static_cast<int>(std::count_if(logs_.begin(), logs_.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
  }

  testing::TempDir dir_;
  Registry registry_;
  Engine engine_;
  Scene scene_;
  std::unique_ptr<OffscreenShell> shell_;
  std::vector<std::string> logs_;

 private:
  static void capture(void* self, int, SDL_LogPriority, const char* message) {
    static_cast<RenderTest*>(self)->logs_.emplace_back(message ? message : "");
  }
  SDL_LogOutputFunction old_fn_ = nullptr;
  void* old_data_ = nullptr;
  int count_ = 0;
};

}  // namespace render_test
}  // namespace quillo
