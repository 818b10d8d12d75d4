#pragma once
// The heavy services, loaded the first time a screen uses one (see modules/modules.h). Each
// stand-in below is wired at start and costs nothing until then; calls that only ask about
// work under way (a poll, a pending count, a result) never load anything. A module that cannot
// be loaded is said once in the log and its service does nothing, as a left-out service does.

#include <memory>
#include <string>

#include "platform/ar/target_tracker.h"
#include "platform/camera/camera.h"
#include "platform/http/http_client.h"
#include "platform/speech/speech.h"
#include "platform/video/ffmpeg_video.h"

namespace quillo {

class Log;

// A module by name ("video" for "libquillo_video.so"), looked for in `folder` (default: beside
// the program), then where the system looks for libraries; its entry, or nullptr (logged once)
// when it cannot be had. Loaded once a process, whichever folder asks again.
const void* load_module_entry(const std::string& name, Log& log, const std::string& folder = {});

std::unique_ptr<Video> make_loaded_video(FfmpegVideoOptions options, Log& log);
std::unique_ptr<HttpClient> make_loaded_http_client(HttpClientOptions options, Log& log);
std::unique_ptr<Speech> make_loaded_speech(std::string model_dir, Log& log);
// The desktop's camera device, or a file or folder played as the camera (`path` not empty).
std::unique_ptr<Camera> make_loaded_camera(std::string path, bool deterministic, Log& log);
// Trackers of the printed picture; the module is loaded by the first tracker asked for.
std::unique_ptr<Tracking> make_loaded_tracking(Log& log);
// Worlds made from now on take their physics from the module (loaded by the first of them);
// `log` must outlive them.
void use_loaded_physics(Log& log);

}  // namespace quillo
