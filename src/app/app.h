#pragma once
// The app as a whole: services wired from the command line and settings, the engine, a shell.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/geometry.h"

namespace quillo {

struct AppOptions {
  bool headless = false;
  Vec2 screen{1080, 1920};
  bool screen_given = false;
  std::string script;          // headless: the script to run
  std::string out = "shots";   // headless: where screenshots go
  std::string data_dir;        // default: SDL's preference path ($XDG_DATA_HOME/quillo)
  std::string assets_dir;      // default: the packaged assets
  std::string settings_file;   // default: $QUILLO_SETTINGS, else <data>/settings.json
  std::string first_scene = "start";
  std::string camera;          // a video file or a folder of pictures played as the camera
  double frame_step = 1.0 / 60.0;
  std::optional<unsigned long long> seed;
  int screenshot_after = 0;    // window: save a screenshot after N frames, then keep running
  std::string screenshot_path;
  int quit_after = 0;          // window: quit after N frames (0: run until closed)
  bool verbose = true;
  std::string pictures_dir;    // the image picker's folder (default: setting, $XDG_PICTURES_DIR, ~/Pictures)
  bool audio = false;          // headless: play sound and record for real
  bool draw_every_frame = false;  // headless: draw each frame offscreen, not only for shots
  std::string frame_report;    // headless: where the frame report goes (JSON); draws every frame
  bool check_taps = false;     // headless: fail a script whose tap leaves the screen unchanged
};

// Parses the command line; false with a message for a bad one.
bool parse_args(const std::vector<std::string>& args, AppOptions& out, std::string& message);
std::string usage();

int run_app(const AppOptions& options);

}  // namespace quillo
