#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/headless.h"
#include "app/register_all.h"
#include "app/scene_table.h"
#include "app/state_fields.h"
#include "build_info.h"
#include "platform/analytics/analytics.h"
#include "platform/browser/browser.h"
#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/render/offscreen.h"
#include "platform/render/window.h"
#include "platform/scene/engine.h"
#include "platform/picker/picker.h"
#include "platform/settings/settings.h"
#include "platform/video/ffmpeg_video.h"
#include "platform/sound/sound.h"
#include "platform/speech/speech.h"
#include "platform/camera/camera.h"
#include "platform/gallery/gallery.h"

namespace quillo {

namespace {

bool parse_size(const std::string& s, Vec2& out) {
  const size_t x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t used = 0;
    const int w = std::stoi(s.substr(0, x), &used);
    if (used != x) return false;
    const int h = std::stoi(s.substr(x + 1), &used);
    if (used != s.size() - x - 1) return false;
    if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
    out = {static_cast<float>(w), static_cast<float>(h)};
    return true;
  } catch (...) {
    return false;
  }
}

std::string default_assets() {
#ifdef __ANDROID__
  return {};  // inside the app package, where the asset reader finds names as they are
#endif
  if (const char* a = std::getenv("QUILLO_ASSETS"); a && *a) return a;
  // Installed next to the binary, else the source tree the build came from.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path() / "assets";
    if (std::filesystem::exists(beside / "scenes", ec)) return beside.string();
  }
  return QUILLO_SOURCE_ASSETS_DIR;
}

// Headless runs open no real browser: the address is logged instead.
class LoggedBrowser : public Browser {
 public:
  explicit LoggedBrowser(Log& log) : log_(log) {}
  void open_url(const std::string& url) override { log_.line("browser: open " + url); }

 private:
  Log& log_;
};

}  // namespace

std::string usage() {
  return "usage: quillo [options]\n"
         "  --screen WxH         screen size in pixels (default 1080x1920, the phone; 1536x2048 is the tablet)\n"
         "  --headless           no window: render offscreen (also when there is no display)\n"
         "  --script FILE        headless: run a script of taps, waits, screenshots and expectations\n"
         "  --out DIR            headless: where screenshots go (default ./shots)\n"
         "  --data DIR           the data folder (default: SDL's preference path, $XDG_DATA_HOME/quillo)\n"
         "  --assets DIR         the packaged assets (default: beside the program, else the source tree)\n"
         "  --settings FILE      settings file (default $QUILLO_SETTINGS, else <data>/settings.json)\n"
         "  --first-scene NAME   open this scene first (default: start-up)\n"
         "  --camera FILE|DIR    play a video file or a folder of pictures as the camera\n"
         "                       (headless runs have no camera without it)\n"
         "  --frame-step S       headless: seconds per frame (default 1/60)\n"
         "  --seed N             seed of the pseudo-random numbers\n"
         "  --screenshot-after N FILE   window: save a screenshot after N frames\n"
         "  --quit-after N       window: quit after N frames\n"
         "  --pictures DIR       the folder the image picker shows (default: setting pictures_folder,\n"
         "                       else $XDG_PICTURES_DIR, else ~/Pictures)\n"
         "  --audio              headless: play sounds and record from the microphone for real\n"
         "  --quiet              no log lines on stderr\n";
}

bool parse_args(const std::vector<std::string>& args, AppOptions& o, std::string& msg) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    auto value = [&](std::string& out) {
      if (k + 1 >= args.size()) {
        msg = a + " needs a value";
        return false;
      }
      out = args[++k];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--screen") {
      if (!value(v)) return false;
      if (!parse_size(v, o.screen)) {
        msg = "--screen takes WxH, for example 1080x1920";
        return false;
      }
      o.screen_given = true;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
      o.headless = true;
    } else if (a == "--out") {
      if (!value(o.out)) return false;
    } else if (a == "--data") {
      if (!value(o.data_dir)) return false;
    } else if (a == "--assets") {
      if (!value(o.assets_dir)) return false;
    } else if (a == "--settings") {
      if (!value(o.settings_file)) return false;
    } else if (a == "--first-scene") {
      if (!value(o.first_scene)) return false;
    } else if (a == "--camera") {
      if (!value(o.camera)) return false;
    } else if (a == "--frame-step") {
      if (!value(v)) return false;
      try {
        o.frame_step = std::stod(v);
      } catch (...) {
        o.frame_step = 0;
      }
      if (!(o.frame_step > 0 && o.frame_step <= 1)) {
        msg = "--frame-step takes seconds above 0 and at most 1";
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v)) return false;
      try {
        o.seed = std::stoull(v);
      } catch (...) {
        msg = "--seed takes a whole number";
        return false;
      }
    } else if (a == "--screenshot-after") {
      if (!value(v) || !value(o.screenshot_path)) {
        msg = "--screenshot-after takes N FILE";
        return false;
      }
      o.screenshot_after = std::atoi(v.c_str());
    } else if (a == "--quit-after") {
      if (!value(v)) return false;
      o.quit_after = std::atoi(v.c_str());
    } else if (a == "--pictures") {
      if (!value(o.pictures_dir)) return false;
    } else if (a == "--audio") {
      o.audio = true;
    } else if (a == "--quiet") {
      o.verbose = false;
    } else if (a == "--help" || a == "-h") {
      msg = "help";
      return false;
    } else {
      msg = "unknown option " + a;
      return false;
    }
  }
  return true;
}

int run_app(const AppOptions& opt) {
  const auto t0 = std::chrono::steady_clock::now();
  Files files(opt.data_dir.empty() ? Files::default_data_dir() : opt.data_dir,
              opt.assets_dir.empty() ? default_assets() : opt.assets_dir);
  std::string error;
  const bool data_ok = files.ensure_data_dir(&error);
  StdLog stdlog(data_ok ? files.data_path("quillo.log") : std::string(), opt.verbose);
  MemoryLog recorded;
  TeeLog both(stdlog, recorded);
  // Answers and other long texts reach the log only by their start.
  ClippedLog log(both, kLogLineMaxChars);
  if (!data_ok) log.line("files: " + error + "; records cannot be saved");

  Settings settings;
  std::string settings_file = opt.settings_file;
  if (settings_file.empty())
    if (const char* s = std::getenv("QUILLO_SETTINGS"); s && *s) settings_file = s;
  if (settings_file.empty()) settings_file = files.data_path("settings.json");
  if (std::filesystem::exists(settings_file) || !opt.settings_file.empty()) settings.load_file(settings_file, &log);

  FileAnalytics analytics(files.data_path("analytics.jsonl"));
  SdlBrowser sdl_browser;
  LoggedBrowser logged_browser(log);
  SystemDevice device(QUILLO_VERSION_TEXT, settings.get(setting::language),
                      opt.seed ? *opt.seed : std::random_device{}());
  HttpClientOptions http_opts;
  http_opts.log = [&log](std::string_view l) { log.line(l); };
  auto http = make_curl_http_client(http_opts);

  bool headless = opt.headless;
  if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    log.line("no display found: running headless");
    headless = true;
  }

  Services services;
  services.log = &log;
  services.settings = &settings;
  services.analytics = &analytics;
  services.browser = headless ? static_cast<Browser*>(&logged_browser) : &sdl_browser;
  services.device = &device;
  services.files = &files;
  services.http = http.get();
  // Headless runs show the frames the injected clock asks for, whatever the machine's speed.
  FfmpegVideoOptions video_opts;
  video_opts.folders = {files.assets_dir() + "/video", files.assets_dir(), QUILLO_BUILD_ASSETS_DIR "/video"};
  video_opts.deterministic = headless;
  video_opts.audio_device = !headless;
  video_opts.log = [&log](const std::string& l) { log.line(l); };
  auto video = make_ffmpeg_video(video_opts);
  services.video = video.get();
  // The desktop's first camera stands for the phone's front camera; headless runs have none
  // unless a recording is given.
  std::unique_ptr<Camera> camera = !opt.camera.empty() ? make_file_camera(opt.camera, headless)
                                   : headless          ? make_no_camera()
                                                       : make_v4l2_camera();
  services.camera = camera.get();
  // Albums are folders of the pictures folder the image picker shows.
  // Headless runs use the same folders with a permission answer the script can set.
  const std::string gallery_root = pictures_folder(opt.pictures_dir, settings.get(setting::pictures_folder));
  FolderGallery folder_gallery(gallery_root);
  ScriptedGallery scripted_gallery(gallery_root);
  services.gallery = headless ? static_cast<Gallery*>(&scripted_gallery) : &folder_gallery;
  // What is on the screen, read from whichever shell draws it (set once the shell exists).
  std::function<std::optional<Picture>()> read_screen;
  FunctionCapture screen_capture([&read_screen]() -> std::optional<Picture> {
    return read_screen ? read_screen() : std::nullopt;
  });
  services.screen = &screen_capture;

  // Sound: headless runs keep silent doubles (what was played is logged), unless --audio.
  RecordingSound silent(&files);
  SignalMicrophone signal_mic;
  std::unique_ptr<MixerSound> mixer;
  std::unique_ptr<SdlMicrophone> sdl_mic;
  services.sound = &silent;
  services.microphone = &signal_mic;
  if (!headless || opt.audio) {
    mixer = std::make_unique<MixerSound>(files);
    if (mixer->ok()) services.sound = mixer.get();
    else log.line("sound: no audio device (" + mixer->error() + "); sounds are silent");
    sdl_mic = std::make_unique<SdlMicrophone>();
    services.microphone = sdl_mic.get();
  }
  // Speaking practice listens on the device: the packaged model, decoded on its own thread.
  auto speech = make_pocketsphinx_speech(files.assets_dir() + "/speech", &log);
  services.speech = speech.get();
  // The script answers the picker headless; a window shows the picture panel.
  ScriptedImagePicker scripted_picker;
  PanelImagePicker panel_picker(pictures_folder(opt.pictures_dir, settings.get(setting::pictures_folder)), &log);
  services.picker = headless ? static_cast<ImagePicker*>(&scripted_picker) : &panel_picker;

  Registry registry;
  register_all(registry);
  Engine engine(services, registry, scene_table(), opt.screen, app_engine_config());
  panel_picker.set_engine(&engine);
  log.line("quillo " + std::string(QUILLO_VERSION_TEXT) + " (" + (headless ? "headless" : "window") + ", " +
           std::to_string(static_cast<int>(opt.screen.x)) + "x" + std::to_string(static_cast<int>(opt.screen.y)) +
           ", data " + files.data_dir() + ")");

  if (!engine.open_now(opt.first_scene)) {
    std::cerr << "quillo: cannot open the first scene: " << engine.last_error() << "\n";
    return 1;
  }

  if (headless) {
    OffscreenShell shell(static_cast<int>(opt.screen.x), static_cast<int>(opt.screen.y), files.assets_dir());
    if (!shell.ok()) log.line("render: the offscreen renderer could not start; screenshots are off");
    read_screen = [&]() -> std::optional<Picture> {
      if (!shell.ok() || !engine.scene()) return std::nullopt;
      engine.layout();
      shell.render(*engine.scene());
      return shell.read_picture();
    };
    auto shot = [&](const std::string& path, std::string& err) {
      if (!shell.ok()) {
        err = "the offscreen renderer could not start";
        return false;
      }
      engine.layout();
      shell.render(*engine.scene());
      if (!shell.save_png(path)) {
        err = "cannot write " + path;
        return false;
      }
      log.line("shot: " + path);
      return true;
    };
    // First frame rendered: how long start-up takes.
    if (shell.ok()) {
      engine.frame(static_cast<float>(opt.frame_step));
      engine.layout();
      shell.render(*engine.scene());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      std::ostringstream t;
      t << "first frame rendered after " << static_cast<int>(ms) << " ms";
      log.line(t.str());
    }
    HeadlessDriver driver(engine, recorded, opt.frame_step, opt.out, shot, read_state_field);
    if (opt.script.empty()) {
      // No script: a short tour of the start-up with screenshots.
      auto r = driver.run_text("shot 01-start\nwait 1.1\nshot 02-splash\nwait 2.2\nshot 03-users\n", "tour");
      if (!r.ok) {
        std::cerr << "quillo: " << r.message << "\n";
        return 1;
      }
      std::cout << "headless tour: screenshots in " << opt.out << "\n";
      return 0;
    }
    auto r = driver.run_file(opt.script);
    if (!r.ok) {
      std::cerr << "quillo: " << r.message << "\n";
      return 1;
    }
    std::cout << "script passed: " << r.lines_run << " lines, " << r.shots << " screenshots\n";
    return 0;
  }

  WindowOptions wo;
  wo.width = static_cast<int>(opt.screen.x);
  wo.height = static_cast<int>(opt.screen.y);
  wo.screenshot_after_frames = opt.screenshot_after;
  wo.screenshot_path = opt.screenshot_path;
  wo.quit_after_screenshot = opt.quit_after == 0 && opt.screenshot_after > 0;
  wo.max_frames = opt.quit_after;
  WindowShell window(wo, files.assets_dir());
  read_screen = [&window] { return window.read_picture(); };
  if (!window.ok()) {
    std::cerr << "quillo: cannot open a window; try --headless\n";
    return 1;
  }
  return window.run(engine);
}

}  // namespace quillo
