/*
 * Opens an SDL window around a logical screen of fixed size, feeds its events to the engine and
 * shows the frames the engine paints. The constructor makes the window, the SDL renderer, the
 * SdlRenderer and the canvas texture in that order, so a set renderer_ means the first two exist.
 * The loop in run then repeats one cycle: handle passes input on, engine.frame paints into the
 * canvas, and the canvas is copied to the window if something changed or the window was exposed.
 * save_png and read_picture go through a temporary texture and read its pixels back; they find the
 * scene through engine_, which run sets at its start and clears at its end.
 */
#include "platform/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/picker/picker.h"
#include "platform/render/surface_png.h"

namespace quillo {

// A failed step logs its reason and returns with renderer_ still null, so ok() is false and run
// returns 1. A missing canvas is no failure, since frames can also be painted straight to the
// window.
WindowShell::WindowShell(WindowOptions options, std::filesystem::path assets, FontPaths fonts) : options_(std::move(options)) {
  options_.width = std::clamp(options_.width, 1, 16384);
  options_.height = std::clamp(options_.height, 1, 16384);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    SDL_Log("window: SDL video would not start (%s)", SDL_GetError());
    return;
  }
  // From here on the destructor has to balance the init, even if the window or the renderer cannot
  // be made.
  sdl_started_ = true;
  // Fit the logical screen into the display, keeping its shape.
  float k = 0.5f;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // The tighter of the two limits wins, and the cap of 1 keeps the window from growing past the
    // logical size. A 1080x1920 screen on a usable 1920x1040 gets min(0.85 * 1040 / 1920, 0.95 *
    // 1920 / 1080, 1), about 0.46, so a window of about 497x884. If the bounds are unknown, k
    // stays 0.5.
    k = std::min({options_.display_fraction * static_cast<float>(usable.h) / static_cast<float>(options_.height),
                  0.95f * static_cast<float>(usable.w) / static_cast<float>(options_.width), 1.f});
  }
  // The cast truncates, so a logical width of 1 at k = 0.46 would become 0 without the lower
  // bound.
  const int ww = std::max(1, static_cast<int>(static_cast<float>(options_.width) * k));
  const int wh = std::max(1, static_cast<int>(static_cast<float>(options_.height) * k));
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    SDL_Log("window: cannot open a %dx%d window (%s)", ww, wh, SDL_GetError());
    return;
  }
  // SDL reads this hint when a texture is created, so it has to be set before the canvas is made.
  // The value asks for linear filtering, which smooths the scaled copy into the window.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (!options_.software) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Serves both the software option and a failed accelerated renderer.
  if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_) {
    SDL_Log("window: no renderer (%s)", SDL_GetError());
    return;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(sdl_, &info) == 0) {
    // This is what the renderer reports, which may differ from what was asked for. The loop does
    // not rely on it and paces its frames by the clock.
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_Log("window: %dx%d window for a %dx%d screen, renderer %s%s", ww, wh, options_.width, options_.height,
            info.name ? info.name : "?", vsync_ ? " with vsync" : "");
  }
  // Drawing and pointer positions are in the logical screen's pixels from here on.
  SDL_RenderSetLogicalSize(sdl_, options_.width, options_.height);
  renderer_ = std::make_unique<SdlRenderer>(sdl_, std::move(assets), std::move(fonts));
  // A window's back buffer is lost at every present; a canvas texture keeps the last frame, so
  // the next one only paints what changed. Without one, every frame is painted whole.
  if (SDL_RenderTargetSupported(sdl_))
    canvas_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, options_.width, options_.height);
  if (!canvas_) SDL_Log("window: no canvas texture (%s); every frame is painted whole", SDL_GetError());
  SDL_StopTextInput();  // on by default; only a focused input wants it
}

WindowShell::~WindowShell() {
  // Taken down in reverse order: renderer_ was built on sdl_, and a texture must not be destroyed
  // after the SDL renderer that made it. The null checks cover a constructor that stopped halfway.
  renderer_.reset();
  if (canvas_) SDL_DestroyTexture(canvas_);
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// SDL counts y down from the top, the engine up from the bottom. With a height of 1920, y = 100
// becomes 1820.
Vec2 WindowShell::to_screen(float x, float y) const { return {x, static_cast<float>(options_.height) - y}; }

void WindowShell::handle(const SDL_Event& e, Engine& engine) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        // SDL allocates the path for this event and leaves freeing it to the receiver, so the
        // pointer is good only until drop returns.
        engine.services().picker->drop(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      else exposed_ = true;  // shown, resized, uncovered: present the canvas again
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;  // touches come as fingers
      mouse_down_ = true;
      engine.pointer_down(to_screen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      // mouse_down_ discards a release whose press was not taken above, so the engine gets no
      // mouse release without a press.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      engine.pointer_up(to_screen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Hover moves too, so the wheel scrolls what is under the pointer.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      engine.pointer_move(to_screen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEWHEEL:
      // The wheel step travels in the event's position field: Engine::dispatch_input reads at.y as
      // the amount to scroll. Purely horizontal turns are dropped.
      if (e.wheel.y != 0) engine.push({InputEvent::Kind::wheel, {0, static_cast<float>(e.wheel.y)}, {}});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are 0..1 of the logical screen.
      const Vec2 at = to_screen(e.tfinger.x * static_cast<float>(options_.width), e.tfinger.y * static_cast<float>(options_.height));
      const long long id = static_cast<long long>(e.tfinger.fingerId);
      // One finger at a time acts as the pointer. If finger 5 is down and finger 6 lands, the
      // moves and the release of 6 match no branch; once 5 lifts, the next finger to land takes
      // over.
      if (e.type == SDL_FINGERDOWN && finger_ < 0) {
        finger_ = id;
        engine.pointer_down(at);
      } else if (e.type == SDL_FINGERMOTION && id == finger_) {
        engine.pointer_move(at);
      } else if (e.type == SDL_FINGERUP && id == finger_) {
        finger_ = -1;
        engine.pointer_up(at);
      }
      break;
    }
    case SDL_TEXTINPUT:
      engine.type_text(e.text.text);
      break;
    case SDL_KEYDOWN:
      // Backspace lets key repeats through, so holding it keeps sending; enter and back count once
      // per press.
      if (e.key.keysym.sym == SDLK_BACKSPACE) {
        engine.push({InputEvent::Kind::backspace, {}, {}});
      } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
        if (!e.key.repeat) engine.push({InputEvent::Kind::enter, {}, {}});
      } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK ||
                 e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        if (!e.key.repeat) engine.press_back();
      }
      break;
    default:
      break;
  }
}

int WindowShell::run(Engine& engine, std::function<void()> per_frame) {
  if (!ok()) return 1;
  engine_ = &engine;
  engine.set_screen_size(size());
  // The engine borrows the renderer this shell owns, so the pointer is taken back when the loop
  // ends.
  engine.set_renderer(renderer_.get());
  quit_ = false;
  int status = 0;
  long long frames = 0;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  float dt = 1.f / 60.f;
  bool idle = false;
  // Makes the first pass present even if nothing was painted.
  exposed_ = true;
  while (!quit_) {
    SDL_Event e;
    if (idle) {
      // Nothing moved last frame: sleep until an event, a due step or a network answer.
      double wait = 0.1;
      if (Scene* s = engine.scene()) wait = std::min(wait, s->steps().seconds_to_next(engine.time()));
      if (engine.services().http->pending() > 0) wait = std::min(wait, 1.0 / 60.0);
      // Whole milliseconds: a step due in 0.025 s gives a wait of 25, one due in 0.0005 s gives 0
      // and skips the wait. With a request pending the wait is at most 16.
      const int ms = static_cast<int>(wait * 1000.0);
      // The wait takes the event out of the queue, so it is handled here; the poll below sees just
      // the ones behind it.
      if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e, engine);
    }
    const Uint64 start = SDL_GetPerformanceCounter();
    // Time slept while idle counts too, as last was taken at the start of the previous pass. After
    // a stall of 5 s the engine still advances by just 0.1 s, so motion does not jump.
    dt = static_cast<float>(std::clamp(static_cast<double>(start - last) / freq, 0.0, 0.1));
    last = start;
    while (SDL_PollEvent(&e)) handle(e, engine);
    if (quit_) break;
    if (per_frame) per_frame();

    // The target has to be set before engine.frame, because the engine renders from inside it.
    if (canvas_) SDL_SetRenderTarget(sdl_, canvas_);
    else renderer_->invalidate();
    const long long before = renderer_->frames_rendered();
    engine.frame(dt);
    if (renderer_->frames_rendered() == before) {  // no scene, or nothing drew: still show a frame
      if (Scene* s = engine.scene()) renderer_->render(*s);
      else renderer_->render_views({});
    }
    // Read before the screenshot below, which renders through the same renderer again.
    const bool drew = renderer_->last_drew();
    if (canvas_) SDL_SetRenderTarget(sdl_, nullptr);
    ++frames;
    // The equality makes this happen once. Passes that painted nothing count as frames too.
    if (options_.screenshot_after_frames > 0 && frames == options_.screenshot_after_frames && !options_.screenshot_path.empty()) {
      if (!save_png(options_.screenshot_path)) status = 1;
      if (options_.quit_after_screenshot) quit_ = true;
    }
    if (drew || exposed_ || !canvas_) {
      if (canvas_) {
        // The clear fills the whole window, including the bars beside the logical screen when the
        // window has another shape.
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        SDL_RenderCopy(sdl_, canvas_, nullptr, nullptr);
      }
      SDL_RenderPresent(sdl_);
      exposed_ = false;
    }
    idle = !drew && !quit_;

    const bool want_text = engine.focused_input() != nullptr;
    // SDL's own state serves as the memory, so start and stop are called just when focus and text
    // input disagree.
    if (want_text != (SDL_IsTextInputActive() == SDL_TRUE)) {
      if (want_text) SDL_StartTextInput();
      else SDL_StopTextInput();
    }
    if (options_.max_frames > 0 && frames >= options_.max_frames) quit_ = true;

    // At most about 60 frames a second: some renderers claim vsync and do not wait.
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
    // A frame that took 4 ms waits 12 ms more. The margin of 0.001 avoids waits shorter than a
    // millisecond, and frames that drew nothing are left to the idle wait above.
    if (drew && spent < 1.0 / 60.0 - 0.001) SDL_Delay(static_cast<Uint32>((1.0 / 60.0 - spent) * 1000.0));
  }
  const RenderStats st = renderer_->stats();
  SDL_Log("window: %lld frames, %lld painted, %lld with nothing changed", frames, st.frames_drawn, st.frames_skipped);
  engine.set_renderer(nullptr);
  engine_ = nullptr;
  return status;
}

// True means the pixels were read and the file was written. Without render target support nothing
// is read and no file is made. Outside run there is no engine_, so an empty list of views is
// drawn.
bool WindowShell::save_png(const std::string& path) {
  if (!ok()) return false;
  const int w = options_.width, h = options_.height;
  // RGBA32 fixes the order of the bytes in memory on any machine, and the texture and the read
  // below use the same format, so no channels need swapping.
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) return false;
  bool read = false;
  // Draw the frame again into a texture of the logical size, so the picture does not depend on
  // the window's size or on what the back buffer holds after a present.
  if (SDL_RenderTargetSupported(sdl_)) {
    SDL_Texture* target = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (target && SDL_SetRenderTarget(sdl_, target) == 0) {
      // The renderer skips painting when nothing changed, but this new texture holds no earlier
      // frame, so a full paint is forced.
      renderer_->invalidate();
      if (engine_ && engine_->scene()) renderer_->render(*engine_->scene());
      else renderer_->render_views({});
      read = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0;
      SDL_SetRenderTarget(sdl_, nullptr);
    }
    if (target) SDL_DestroyTexture(target);
    renderer_->invalidate();  // the canvas did not get that frame
  }
  if (!read) SDL_Log("window: cannot read the frame back (%s)", SDL_GetError());
  std::string why;
  const bool saved = read && save_surface_png(shot, path, &why);
  if (read && !saved) SDL_Log("window: cannot write %s (%s)", path.c_str(), why.c_str());
  SDL_FreeSurface(shot);
  return saved;
}

std::optional<Picture> WindowShell::read_picture() {
  if (!ok()) return std::nullopt;
  const int w = options_.width, h = options_.height;
  std::vector<uint8_t> top_first(static_cast<size_t>(w) * h * 4);
  bool read = false;
  if (SDL_RenderTargetSupported(sdl_)) {
    SDL_Texture* target = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (target && SDL_SetRenderTarget(sdl_, target) == 0) {
      if (engine_ && engine_->scene()) renderer_->render(*engine_->scene());
      else renderer_->render_views({});
      read = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, top_first.data(), w * 4) == 0;
      SDL_SetRenderTarget(sdl_, nullptr);
    }
    if (target) SDL_DestroyTexture(target);
  }
  if (!read) return std::nullopt;
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(top_first.size());
  // SDL hands the top row over first, while Picture starts at the bottom: with h = 1920, output
  // row 0 copies source row 1919.
  for (int y = 0; y < h; ++y)
    std::memcpy(&p.rgba[static_cast<size_t>(y) * w * 4], &top_first[static_cast<size_t>(h - 1 - y) * w * 4],
                static_cast<size_t>(w) * 4);
  // Alpha is every fourth byte, at 3, 7, 11 and so on; setting it to 255 makes the picture opaque
  // whatever was blended.
  for (size_t k = 3; k < p.rgba.size(); k += 4) p.rgba[k] = 255;
  return p;
}

}  // namespace quillo
