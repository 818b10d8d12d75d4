#pragma once
// The desktop shell: a phone-shaped window (a logical 1080 × 1920 screen scaled to fit the
// display) that runs the engine's frame loop with real time and real input.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture/picture.h"
#include "platform/render/sdl_renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace quillo {

struct WindowOptions {
  int width = 1080;  // the logical screen the engine sees
  int height = 1920;
  std::string title = "Quillo";
  float display_fraction = 0.85f;  // window height as a part of the display's usable height
  bool software = false;           // skip the accelerated renderer
  // After this many frames (0 = never) the frame is written to screenshot_path.
  int screenshot_after_frames = 0;
  std::string screenshot_path;
  bool quit_after_screenshot = true;
  long long max_frames = 0;  // 0 = until the window is closed
};

class WindowShell {
 public:
  WindowShell(WindowOptions options, std::filesystem::path assets, FontPaths fonts = FontPaths::debian());
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // False when no window or renderer could be made (the reason is logged).
  bool ok() const { return renderer_ != nullptr; }
  Vec2 size() const { return {static_cast<float>(options_.width), static_cast<float>(options_.height)}; }
  SdlRenderer& renderer() { return *renderer_; }

  // The loop: events → engine input, `per_frame` (before the engine's frame, so input it
  // pushes is seen at once), engine.frame(dt), present. A frame in which nothing changed is
  // neither painted nor presented, and the loop then sleeps until an event comes or a timed
  // step is due (at most a tenth of a second, so components' Update keeps running). Returns 0 when the window closed
  // normally, 1 when the shell was not usable or a requested screenshot failed.
  int run(Engine& engine, std::function<void()> per_frame = {});
  void request_quit() { quit_ = true; }
  // The current frame at the logical size, as a PNG file.
  bool save_png(const std::string& path);
  // What the window shows now, at the logical size, bottom row first, fully opaque.
  std::optional<Picture> read_picture();

 private:
  void handle(const SDL_Event& e, Engine& engine);
  Vec2 to_screen(float x, float y) const;  // logical SDL pixels → bottom-left origin

  WindowOptions options_;
  bool sdl_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  bool vsync_ = false;
  SDL_Texture* canvas_ = nullptr;  // frames are painted here and keep their pixels
  bool exposed_ = false;           // the window must be shown again though nothing changed
  std::unique_ptr<SdlRenderer> renderer_;
  Engine* engine_ = nullptr;  // while running
  bool quit_ = false;
  bool mouse_down_ = false;
  long long finger_ = -1;  // the finger that acts as the pointer
};

}  // namespace quillo
