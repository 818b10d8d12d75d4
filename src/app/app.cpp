/*
 * Turns the command line into options and runs the program from them, either in a window or
 * headless under a script. run_app builds the files, log and settings first, then the services
 * that depend on them, and hands the Engine plain pointers to those services. The services are
 * locals declared before the Engine, so they outlive it; that order matters when one is added or
 * moved. Headless runs swap the browser, gallery and picker for doubles, and also the sound and
 * microphone unless audio is asked for. Whichever shell draws the scene also supplies the screen
 * picture, through one shared function.
 */
#include "app/app.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sstream>
#include <stdexcept>

#include "app/frame_report.h"
#include "app/headless.h"
#include "app/loaded_services.h"
#include "modules/modules.h"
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

// Reads "WxH" and writes out only on success. For "1080x1920" the x is at 4, so the width must use
// 4 characters and the height 9 - 4 - 1 = 4. With "1080x1920px" the height uses 4 of 6 characters
// and the text is refused.
bool parse_size(const std::string& s, Vec2& out) {
  const size_t x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t used = 0;
    const int w = std::stoi(s.substr(0, x), &used);
    if (used != x) return false;
    const int h = std::stoi(s.substr(x + 1), &used);
    if (used != s.size() - x - 1) return false;
    // Both sides must lie within 64 to 8192, limits included, which also rules out zero and
    // negative sizes.
    if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
    out = {static_cast<float>(w), static_cast<float>(h)};
    return true;
  } catch (...) {
    // std::stoi throws on an empty or non-numeric part, as in "x1920", and on a number too large
    // for int; all of these count as a bad size.
    return false;
  }
}

std::string default_assets() {
#ifdef __ANDROID__
  return {};  // inside the app package, where the asset reader finds names as they are
#endif
  // A variable that is set but empty counts as not set.
  if (const char* a = std::getenv("QUILLO_ASSETS"); a && *a) return a;
  // Installed next to the binary, else the source tree the build came from.
  std::error_code ec;
  // The link is read with an error code, so a system without /proc falls through to the source
  // tree instead of throwing.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path() / "assets";
    // Looking for scenes inside the folder keeps an unrelated folder called assets from being
    // picked up.
    if (std::filesystem::exists(beside / "scenes", ec)) return beside.string();
  }
  return QUILLO_SOURCE_ASSETS_DIR;
}

// Headless runs open no real browser: the address is logged instead.
class LoggedBrowser : public Browser {
 public:
  // Keeps a reference, so the log must outlive this object.
  explicit LoggedBrowser(Log& log) : log_(log) {}
  void open_url(const std::string& url) override { log_.line("browser: open " + url); }

 private:
  Log& log_;
};

}  // namespace

namespace {

// The command line in one table: the parser and the help text both come from it.
struct RawOptions {
  // Options that arrive as text and need a check of their own; parse_args converts them into
  // AppOptions after the parse.
  std::string screen;
  std::vector<std::string> screenshot;
};

// The returned parser writes straight into o and raw through references, so both must stay alive
// until parsing is done. Values shown as defaults in the help are plain text here and have to be
// kept in step with AppOptions by hand.
std::unique_ptr<CLI::App> command_line(AppOptions& o, RawOptions& raw) {
  auto app = std::make_unique<CLI::App>("Quillo: a learning companion for students of English.", "quillo");
  app->set_help_flag("-h,--help", "this help");
  app->add_option("--screen", raw.screen, "screen size in pixels (default 1080x1920, the phone; 1536x2048 is the tablet)")
      ->type_name("WxH");
  app->add_flag("--headless", o.headless, "no window: render offscreen (also when there is no display)");
  app->add_option("--script", o.script, "headless: run a script of taps, waits, screenshots and expectations")
      ->type_name("FILE");
  app->add_option("--out", o.out, "headless: where screenshots go (default ./shots)")->type_name("DIR");
  app->add_option("--data", o.data_dir, "the data folder (default: SDL's preference path, $XDG_DATA_HOME/quillo)")
      ->type_name("DIR");
  app->add_option("--assets", o.assets_dir, "the packaged assets (default: beside the program, else the source tree)")
      ->type_name("DIR");
  app->add_option("--settings", o.settings_file, "settings file (default $QUILLO_SETTINGS, else <data>/settings.json)")
      ->type_name("FILE");
  app->add_option("--first-scene", o.first_scene, "open this scene first (default: start-up)")->type_name("NAME");
  app->add_option("--camera", o.camera,
                  "play a video file or a folder of pictures as the camera (headless runs have no camera without it)")
      ->type_name("FILE|DIR");
  app->add_option("--frame-step", o.frame_step, "headless: seconds per frame (default 1/60)")
      ->type_name("S");
  app->add_option("--seed", o.seed, "seed of the pseudo-random numbers")->type_name("N");
  // expected(2) makes the parser demand both words, so parse_args can read raw.screenshot[0] and
  // [1] whenever the list is not empty.
  app->add_option("--screenshot-after", raw.screenshot, "window: save a screenshot after N frames")
      ->type_name("N FILE")
      ->expected(2);
  app->add_option("--quit-after", o.quit_after, "window: quit after N frames")->type_name("N");
  app->add_option("--pictures", o.pictures_dir,
                  "the folder the image picker shows (default: setting pictures_folder, else $XDG_PICTURES_DIR, else ~/Pictures)")
      ->type_name("DIR");
  app->add_flag("--audio", o.audio, "headless: play sounds and record from the microphone for real");
  app->add_flag("--draw-every-frame", o.draw_every_frame, "headless: draw each frame offscreen, as a device would");
  app->add_flag("--check-taps", o.check_taps,
                "headless: compare the screen before and after every tap; a tap that changes nothing fails the script");
  app->add_option("--frame-report", o.frame_report,
                  "headless: write how long each frame took to draw (JSON); draws every frame")
      ->type_name("FILE");
  // The flag turns a true field off, so it needs a callback instead of binding the field directly.
  app->add_flag("--quiet", [&o](int64_t) { o.verbose = false; }, "no log lines on stderr");
  return app;
}

}  // namespace

// The options here are throwaway objects that exist only because the parser has to bind to
// something.
std::string usage() {
  AppOptions o;
  RawOptions raw;
  return command_line(o, raw)->help() + "\n" + HeadlessDriver::commands_help();
}

// Returns false both for a request for help and for an error. The caller tells them apart by msg,
// which is exactly "help" in the first case. Since o is filled while parsing, it may be partly
// changed when this fails.
bool parse_args(const std::vector<std::string>& args, AppOptions& o, std::string& msg) {
  RawOptions raw;
  auto app = command_line(o, raw);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // This handler has to come before the one for ParseError, because CallForHelp derives from it
    // and would otherwise be reported as an error.
    msg = "help";
    return false;
  } catch (const CLI::ParseError& e) {
    msg = e.what();
    return false;
  }
  if (!raw.screen.empty()) {
    if (!parse_size(raw.screen, o.screen)) {
      msg = "--screen takes WxH, for example 1080x1920";
      return false;
    }
    // Lets later code tell a size the user asked for from the default one.
    o.screen_given = true;
  }
  if (o.quit_after < 0) {
    msg = "--quit-after takes a number of frames, 0 or more";
    return false;
  }
  // Written as a negated range so that NaN, for which every comparison is false, is refused as
  // well.
  if (!(o.frame_step > 0 && o.frame_step <= 1)) {
    msg = "--frame-step takes seconds above 0 and at most 1";
    return false;
  }
  if (!raw.screenshot.empty()) {
    try {
      size_t used = 0;
      o.screenshot_after = std::stoi(raw.screenshot[0], &used);
      // Trailing characters, as in "10x", and negative counts leave by the same handler as the
      // errors thrown by stoi.
      if (used != raw.screenshot[0].size() || o.screenshot_after < 0) throw std::invalid_argument("frames");
    } catch (const std::exception&) {
      msg = "--screenshot-after takes N FILE";
      return false;
    }
    o.screenshot_path = raw.screenshot[1];
  }
  // A script can only be run by the headless driver, so giving one is enough to choose that mode.
  if (!o.script.empty()) o.headless = true;
  // The report is fed by the hook that draws after each frame, and run_app installs that hook only
  // when this is set.
  if (!o.frame_report.empty()) o.draw_every_frame = true;
  return true;
}

// Returns the process exit status: 1 when the first scene, the window, the tour or the script
// fails.
int run_app(const AppOptions& opt) {
  const auto t0 = std::chrono::steady_clock::now();
#if defined(__GLIBC__)
  // Pictures and video frames are megabytes each: taken straight from the system and given
  // back when freed, rather than kept in the heap once the first of them is freed (glibc's
  // moving threshold), so a closed panel's or a finished clip's memory is returned.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  Files files(opt.data_dir.empty() ? Files::default_data_dir() : opt.data_dir,
              opt.assets_dir.empty() ? default_assets() : opt.assets_dir);
  std::string error;
  // The result is kept and reported a few lines later, because the log itself needs to know
  // whether it has a folder to write in.
  const bool data_ok = files.ensure_data_dir(&error);
  StdLog stdlog(data_ok ? files.data_path("quillo.log") : std::string(), opt.verbose);
  MemoryLog recorded;
  // Each line goes to the normal log and to a copy in memory that the headless driver is given.
  // The verbose option is passed to StdLog alone.
  TeeLog both(stdlog, recorded);
  // Answers and other long texts reach the log only by their start.
  ClippedLog log(both, kLogLineMaxChars);
  if (!data_ok) log.line("files: " + error + "; records cannot be saved");
  for (const std::string& name : files.remove_abandoned_temporaries())
    log.line("files: removed " + name + ", left by an interrupted save");

  // The file is chosen in this order: --settings, then QUILLO_SETTINGS if not empty, then
  // settings.json in the data folder.
  Settings settings;
  std::string settings_file = opt.settings_file;
  if (settings_file.empty())
    if (const char* s = std::getenv("QUILLO_SETTINGS"); s && *s) settings_file = s;
  if (settings_file.empty()) settings_file = files.data_path("settings.json");
  // A missing file is skipped quietly unless it was named with --settings; then load_file is
  // called anyway and has the log to report to.
  if (std::filesystem::exists(settings_file) || !opt.settings_file.empty()) settings.load_file(settings_file, &log);
  settings.set_file(settings_file);  // choices made on the settings screen go here

  FileAnalytics analytics(files.data_path("analytics.jsonl"));
  SdlBrowser sdl_browser;
  LoggedBrowser logged_browser(log);
  // The language comes from the settings, so they must be loaded by now. Without --seed the seed
  // is drawn from random_device and differs between runs.
  SystemDevice device(QUILLO_VERSION_TEXT, settings.get(setting::language),
                      opt.seed ? *opt.seed : std::random_device{}());
  HttpClientOptions http_opts;
  // The client keeps this reference to log, which is declared earlier and therefore destroyed
  // later.
  http_opts.log = [&log](std::string_view l) { log.line(l); };
  auto http = make_loaded_http_client(http_opts, log);

  bool headless = opt.headless;
  if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    log.line("no display found: running headless");
    headless = true;
  }

  Services services;
  services.log = &log;
  services.settings = &settings;
  services.analytics = &analytics;
  // The two browsers have different types, so one is cast to the common base to give the
  // conditional a single type. The gallery and picker below need the same.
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
  auto video = make_loaded_video(video_opts, log);
  services.video = video.get();
  // The desktop's first camera stands for the phone's front camera; headless runs have none
  // unless a recording is given.
  std::unique_ptr<Camera> camera = !opt.camera.empty() ? make_loaded_camera(opt.camera, headless, log)
                                   : headless          ? make_no_camera()
                                                       : make_loaded_camera("", false, log);
  // A recording given with --camera is used in both modes, so a window can play one too. The
  // unique_ptr keeps ownership and the services hold only a raw pointer.
  services.camera = camera.get();
  // Albums are folders of the pictures folder the image picker shows.
  // Headless runs use the same folders with a permission answer the script can set.
  const std::string gallery_root = pictures_folder(opt.pictures_dir, settings.get(setting::pictures_folder));
  FolderGallery folder_gallery(gallery_root);
  ScriptedGallery scripted_gallery(gallery_root);
  services.gallery = headless ? static_cast<Gallery*>(&scripted_gallery) : &folder_gallery;
  // What is on the screen, read from whichever shell draws it (set once the shell exists).
  std::function<std::optional<Picture>()> read_screen;
  // Captures the variable by reference, so the function assigned to it further down is seen here.
  // Until then a capture gives no picture.
  FunctionCapture screen_capture([&read_screen]() -> std::optional<Picture> {
    return read_screen ? read_screen() : std::nullopt;
  });
  services.screen = &screen_capture;

  // Sound: headless runs keep silent doubles (what was played is logged), unless --audio.
  RecordingSound silent(&files);
  SignalMicrophone signal_mic;
  std::unique_ptr<MixerSound> mixer;
  std::unique_ptr<Microphone> sdl_mic;
  // The silent doubles are installed first, so the services have a sound and a microphone even if
  // the sound module cannot be loaded.
  services.sound = &silent;
  services.microphone = &signal_mic;
  if (!headless || opt.audio) {
    if (auto m = static_cast<const SoundModule*>(load_module_entry("sound", log))) {
      mixer = m->mixer(files);
      // Output and input are separate: when the mixer finds no device, the sounds stay silent but
      // the real microphone is still installed below.
      if (mixer->ok()) services.sound = mixer.get();
      else log.line("sound: no audio device (" + mixer->error() + "); sounds are silent");
      sdl_mic = m->microphone();
      services.microphone = sdl_mic.get();
    }
  }
  // Speaking practice listens on the device: the packaged model, decoded on its own thread
  // (loaded when a card first asks whether it knows its word).
  auto speech = make_loaded_speech(files.assets_dir() + "/speech", log);
  services.speech = speech.get();
  auto tracking = make_loaded_tracking(log);
  services.tracking = tracking.get();
  use_loaded_physics(log);
  // The script answers the picker headless; a window shows the picture panel.
  ScriptedImagePicker scripted_picker;
  PanelImagePicker panel_picker(pictures_folder(opt.pictures_dir, settings.get(setting::pictures_folder)), &log);
  services.picker = headless ? static_cast<ImagePicker*>(&scripted_picker) : &panel_picker;

  // The registry is filled before the Engine is built, because scenes refer to component types by
  // their registered names.
  Registry registry;
  register_all(registry);
  Engine engine(services, registry, scene_table(), opt.screen, app_engine_config());
  // The picker and the engine need each other. The picker is built first so that the services can
  // point to it, and it learns of the engine here, before any scene is opened.
  panel_picker.set_engine(&engine);
  log.line("quillo " + std::string(QUILLO_VERSION_TEXT) + " (" + (headless ? "headless" : "window") + ", " +
           std::to_string(static_cast<int>(opt.screen.x)) + "x" + std::to_string(static_cast<int>(opt.screen.y)) +
           ", data " + files.data_dir() + ")");

  // The reason goes to stderr directly, so --quiet does not hide it.
  if (!engine.open_now(opt.first_scene)) {
    std::cerr << "quillo: cannot open the first scene: " << engine.last_error() << "\n";
    return 1;
  }

  if (headless) {
    // A renderer that fails to start does not end the run; the script can still go on, but a
    // request for a screenshot returns an error.
    OffscreenShell shell(static_cast<int>(opt.screen.x), static_cast<int>(opt.screen.y), files.assets_dir());
    if (!shell.ok()) log.line("render: the offscreen renderer could not start; screenshots are off");
    read_screen = [&]() -> std::optional<Picture> {
      if (!shell.ok() || !engine.scene()) return std::nullopt;
      // Each render in this block follows a layout(), so the picture shows the scene as it stands
      // now and not as it was laid out earlier.
      engine.layout();
      shell.render(*engine.scene());
      return shell.read_picture();
    };
    // Handed to the driver to save one screenshot; on failure it returns false and leaves the
    // reason in err.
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
      // This advances the scene by one step, so with a working renderer a script starts one frame
      // in, for example 1/60 s. The time logged is counted from the top of run_app and includes
      // loading the services and opening the first scene.
      engine.frame(static_cast<float>(opt.frame_step));
      engine.layout();
      shell.render(*engine.scene());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      std::ostringstream t;
      t << "first frame rendered after " << static_cast<int>(ms) << " ms";
      log.line(t.str());
    }
    HeadlessDriver driver(engine, recorded, opt.frame_step, opt.out, shot, read_state_field);
    // The check compares pictures of the screen, so it is set only when the renderer started.
    if (opt.check_taps && shell.ok()) driver.check_taps = read_screen;
    FrameReport report;
    if (opt.draw_every_frame && shell.ok())
      driver.after_frame = [&](double update_ms, bool opened) {
        if (!engine.scene()) return;
        const auto d0 = std::chrono::steady_clock::now();
        // Processor time is measured next to elapsed time; a draw that mostly waits shows a large
        // second figure and a small first one.
        const double c0 = thread_cpu_ms();
        engine.layout();
        shell.render(*engine.scene());
        const double draw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - d0).count();
        report.add(update_ms, draw_ms, thread_cpu_ms() - c0, opened, engine.scene()->name());
        // Memory is sampled when the frame count is 1, 31, 61 and so on, rather than on every
        // frame. The destructor below adds a last sample.
        if (report.frames() % 30 == 1) report.note_memory(resident_mib());
      };
    // Written however the run ends: a failed script's frames are worth seeing too.
    struct WriteReport {
      FrameReport& report;
      const std::string& path;
      Log& log;
      // Runs at each return below. It is declared after report, so report still exists at that
      // point, and the path it refers to lives in opt.
      ~WriteReport() {
        std::string err;
        report.note_memory(resident_mib());
        if (!path.empty() && !report.write(path, err)) log.line("frames: " + err);
      }
    } write_report{report, opt.frame_report, log};
    // The waits add up: the second picture comes 1.1 after the first and the third 3.3 after it.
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
    // The exit status is 0 only if the whole script passed, so a calling program can use the run
    // as a test.
    auto r = driver.run_file(opt.script);
    if (!r.ok) {
      std::cerr << "quillo: " << r.message << "\n";
      return 1;
    }
    std::cout << "script passed: " << r.lines_run << " lines, " << r.shots << " screenshots\n";
    return 0;
  }

  // Only window runs get here, since each path through the headless block returns.
  WindowOptions wo;
  wo.width = static_cast<int>(opt.screen.x);
  wo.height = static_cast<int>(opt.screen.y);
  wo.screenshot_after_frames = opt.screenshot_after;
  wo.screenshot_path = opt.screenshot_path;
  // With --screenshot-after alone the window closes once the picture is saved. If --quit-after is
  // also given, that frame count decides when to stop.
  wo.quit_after_screenshot = opt.quit_after == 0 && opt.screenshot_after > 0;
  wo.max_frames = opt.quit_after;
  WindowShell window(wo, files.assets_dir());
  // From here on, screen captures asked for by a scene read the window's own picture.
  read_screen = [&window] { return window.read_picture(); };
  if (!window.ok()) {
    std::cerr << "quillo: cannot open a window; try --headless\n";
    return 1;
  }
  return window.run(engine);
}

}  // namespace quillo
