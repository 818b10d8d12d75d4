#pragma once
// The services that bring large libraries with them are built into modules of their own, which
// the app loads the first time a screen needs one: the app starts without mapping and binding
// FFmpeg, libcurl, pocketsphinx, OpenCV, v4l2 and the hundred-odd libraries they depend on.
//
//   "libquillo_video.so"   FFmpeg clips, and the cameras (v4l2 device, file or folder of pictures)
//   "libquillo_http.so"    libcurl
//   "libquillo_speech.so"  pocketsphinx
//   "libquillo_sound.so"   SDL2_mixer and the microphone (a window's sound, or --audio)
//   "libquillo_ar.so"      OpenCV: the tracker of the printed picture (an AR screen's start)
//   "libquillo_physics.so" Bullet: the rigid bodies of a scene's 3D world (its first world)
//
// Each module holds one entry, `quillo_module_<name>`, answering its table of factories. The
// modules are built from the same tree as the app (the tables are plain C++), never mixed.

#include <memory>
#include <string>

#include "platform/ar/target_tracker.h"
#include "platform/camera/camera.h"
#include "platform/http/http_client.h"
#include "platform/sound/sound.h"
#include "platform/speech/speech.h"
#include "platform/video/ffmpeg_video.h"
#include "platform/world/physics.h"

namespace quillo {

// Raised whenever a table changes shape; a module answering another number is not used.
constexpr int kModulesAbi = 1;

struct VideoModule {
  int abi;
  std::unique_ptr<Video> (*video)(FfmpegVideoOptions options);
  std::unique_ptr<Camera> (*device_camera)();
  std::unique_ptr<Camera> (*file_camera)(const std::string& path, bool deterministic);
};

struct HttpModule {
  int abi;
  std::unique_ptr<HttpClient> (*client)(HttpClientOptions options);
};

struct SpeechModule {
  int abi;
  std::unique_ptr<Speech> (*recogniser)(const std::string& model_dir, Log* log);
};

struct SoundModule {
  int abi;
  std::unique_ptr<MixerSound> (*mixer)(const Files& files);
  std::unique_ptr<Microphone> (*microphone)();
};

struct ArModule {
  int abi;
  std::unique_ptr<TargetTracker> (*tracker)(const Picture& target, double width_units);
};

struct PhysicsModule {
  int abi;
  std::unique_ptr<Physics> (*physics)();
};

}  // namespace quillo

extern "C" {
const quillo::VideoModule* quillo_module_video();
const quillo::HttpModule* quillo_module_http();
const quillo::SpeechModule* quillo_module_speech();
const quillo::SoundModule* quillo_module_sound();
const quillo::ArModule* quillo_module_ar();
const quillo::PhysicsModule* quillo_module_physics();
}
