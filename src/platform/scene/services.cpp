/*
 * Gives each service type a default object that can be called with nothing real behind it. Each
 * null_service specialisation builds its object as a function-local static on first use and
 * returns the same one to every caller, so callers must not free it, and any state it keeps is
 * shared. The null classes defined here do nothing or answer at once with an empty, refused or
 * failed result, so calling code can take its ordinary failure path instead of testing for an
 * absent service.
 */
#include "platform/scene/services.h"

#include <memory>

#include "platform/analytics/analytics.h"
#include "platform/ar/target_tracker.h"
#include "platform/browser/browser.h"
#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/camera/camera.h"
#include "platform/gallery/gallery.h"
#include "platform/picker/picker.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "platform/speech/speech.h"
#include "platform/video/fake_video.h"

namespace quillo {

namespace {
class NullLog : public Log {
 public:
  void line(std::string_view) override {}
};

class NullAnalytics : public Analytics {
 public:
  void event(const std::string&, const EventData&) override {}
};

class NullBrowser : public Browser {
 public:
  void open_url(const std::string&) override {}
};

class NullDevice : public Device {
 public:
  std::string version() const override { return {}; }
  Date today() const override { return {}; }
  // Gives the lower bound every time, so random_int(1, 6) returns 1; the upper bound is ignored.
  int random_int(int lo, int) override { return lo; }
  // Plain std::string order, by character code and not by language: "Zoo" comes before "apple".
  int compare(const std::string& a, const std::string& b) const override { return a.compare(b); }
};

// Every request ends at once as a failure, the same way a missing client always answered.
class NullHttpClient : public HttpClient {
 public:
  std::shared_ptr<HttpRequest> post_form(const std::string& url, const Form&) override {
    return failed(HttpMethod::Post, url);
  }
  std::shared_ptr<HttpRequest> get(const std::string& url) override { return failed(HttpMethod::Get, url); }
  void poll() override {}
  size_t pending() const override { return 0; }

 private:
  static std::shared_ptr<HttpRequest> failed(HttpMethod m, const std::string& url) {
    auto r = std::make_shared<HttpRequest>(m, url);
    HttpResult res;
    res.error = "no HTTP client";
    // Finished before it is handed back, so the caller receives a request that is already over;
    // that is why poll() has nothing to do and pending() stays at 0.
    r->finish(std::move(res));
    return r;
  }
};
// Every pick ends at once as an error, so a screen never waits on a picker that is not there.
class NullPicker : public ImagePicker {
 public:
  void open(Done done) override {
    PickResult r;
    r.kind = PickResult::Kind::error;
    r.error = "no image picker";
    // Called inside open(), before it returns, so the caller must have its own state ready first.
    // An empty callback is skipped.
    if (done) done(r);
  }
  bool is_open() const override { return false; }
  void close() override {}
};

// No permission, nothing written.
class NullGallery : public Gallery {
 public:
  Permission permission() const override { return Permission::denied; }
  // Asking changes nothing: the answer matches permission() before and after.
  Permission request_permission() override { return Permission::denied; }
  std::vector<std::string> files(const std::string&) const override { return {}; }
  bool save_png(const Picture&, const std::string&, const std::string&, std::string* error) override {
    // The caller may pass null for the message; the false result is what reports the failure.
    if (error) *error = "no gallery";
    return false;
  }
};

class NullMicrophone : public SignalMicrophone {
 public:
  NullMicrophone() { set_none(true); }
};
}  // namespace

template <> Log& null_service<Log>() {
  static NullLog s;
  return s;
}
template <> Settings& null_service<Settings>() {
  // The ordinary class, default constructed and not a null version; all callers work on this one
  // object.
  static Settings s;
  return s;
}
template <> Analytics& null_service<Analytics>() {
  static NullAnalytics s;
  return s;
}
template <> Browser& null_service<Browser>() {
  static NullBrowser s;
  return s;
}
template <> Device& null_service<Device>() {
  static NullDevice s;
  return s;
}
template <> Files& null_service<Files>() {
  static Files s("", "");  // no data folder: every data operation fails and says so
  return s;
}
template <> HttpClient& null_service<HttpClient>() {
  static NullHttpClient s;
  return s;
}
template <> Video& null_service<Video>() {
  static FakeVideo s;  // no clips: every clip fails to prepare
  return s;
}
template <> Sound& null_service<Sound>() {
  static RecordingSound s;
  return s;
}
template <> Microphone& null_service<Microphone>() {
  static NullMicrophone s;
  return s;
}
template <> ImagePicker& null_service<ImagePicker>() {
  static NullPicker s;
  return s;
}
template <> Camera& null_service<Camera>() {
  // The factory hands over ownership, so the static pointer keeps the camera alive and the
  // returned reference stays valid after this call.
  static std::unique_ptr<Camera> s = make_no_camera();
  return *s;
}
template <> Gallery& null_service<Gallery>() {
  static NullGallery s;
  return s;
}
template <> ScreenCapture& null_service<ScreenCapture>() {
  static FunctionCapture s(nullptr);
  return s;
}
template <> Speech& null_service<Speech>() {
  // Knows no word, so no card offers the microphone.
  static struct NullSpeech : ScriptedSpeech {
    bool knows(const std::string&) const override { return false; }
  } s;
  return s;
}
template <> Tracking& null_service<Tracking>() {
  static struct NullTracking : Tracking {
    // No tracker is made, so callers have to test the pointer before using it.
    std::unique_ptr<TargetTracker> make(const Picture&, double) override { return nullptr; }
  } s;
  return s;
}

}  // namespace quillo
