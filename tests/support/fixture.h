#pragma once
// A whole engine over service doubles, for scene tests: real documents, frames stepped by hand.

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/headless.h"
#include "app/scene_table.h"
#include "platform/analytics/analytics.h"
#include "platform/ar/image_tracker.h"
#include "platform/browser/browser.h"
#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/http/fake_http_client.h"
#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/picker/picker.h"
#include "platform/settings/settings.h"
#include "platform/video/fake_video.h"
#include "platform/sound/sound.h"
#include "platform/camera/camera.h"
#include "platform/gallery/gallery.h"

namespace quillo::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random draws in the name keep test programs that run at the same time in separate
    // folders.
    path_ = (std::filesystem::temp_directory_path() / ("quillo-test-" + std::to_string(rd()) + std::to_string(rd())))
                .string();
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string source_assets() { return std::string(QUILLO_TEST_DATA) + "/../../assets"; }

struct EngineFixture {
  explicit EngineFixture(std::vector<SceneEntry> table, Vec2 screen = {1080, 1920},
                         std::string assets = source_assets(), HttpClient* real_http = nullptr)
      : files(data.path(), std::move(assets)) {
    services.log = &log;
    services.settings = &settings;
    services.analytics = &analytics;
    services.browser = &browser;
    services.device = &device;
    services.files = &files;
    // A client passed in replaces the fake for the engine. It stays the caller's and must outlive
    // the fixture.
    services.http = real_http ? real_http : static_cast<HttpClient*>(&http);
    services.video = &video;
    sound.set_files(&files);
    services.sound = &sound;
    services.microphone = &microphone;
    services.picker = &picker;
    services.camera = camera.get();
    services.gallery = &gallery;
    services.screen = &screen_capture;
    services.tracking = &tracking;
    engine = std::make_unique<Engine>(services, registry, std::move(table), screen, app_engine_config());
  }
  void frames(int n, float dt = 1.f / 60.f) {
    for (int k = 0; k < n; ++k) engine->frame(dt);
  }
  Scene& scene() { return *engine->scene(); }
  View& view(const std::string& path) {
    View* v = engine->scene()->find(path);
    if (!v) throw std::runtime_error("no view " + path);
    return *v;
  }
  // Runs headless-script lines; throws with the driver's message when one fails.
  void run(const std::string& lines) {
    // The driver is new for each call, so only the engine, the log and the files carry over from
    // one script to the next.
    HeadlessDriver d(*engine, log, 1.0 / 60.0, data.path() + "/shots", {});
    auto r = d.run_text(lines, "test");
    if (!r.ok) throw std::runtime_error(r.message);
  }

  // Stays ahead of files, whose constructor takes this folder's path; members are built in
  // declaration order.
  TempDir data;
  MemoryLog log;
  Settings settings;
  RecordedAnalytics analytics;
  RecordedBrowser browser;
  FixedDevice device;
  Files files;
  FakeHttpClient http;
  FakeVideo video;
  RecordingSound sound;
  SignalMicrophone microphone;
  ScriptedImagePicker picker;
  std::unique_ptr<Camera> camera = make_no_camera();
  // Stays ahead of gallery, which is built from its path, and apart from data, so pictures do not
  // mix with saved records.
  TempDir pictures;
  ScriptedGallery gallery{pictures.path()};
  // The screen as a small grey picture, unless a test draws for real.
  FunctionCapture screen_capture{[]() -> std::optional<Picture> {
    // 4 by 4 pixels of 4 bytes make 64 bytes, all 200, the alpha included.
    Picture p;
    p.width = p.height = 4;
    p.rgba.assign(4 * 4 * 4, 200);
    return p;
  }};
  ImageTracking tracking;
  Registry registry;
  Services services;
  std::unique_ptr<Engine> engine;
};

}  // namespace quillo::testing
