#include "app/loaded_services.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "modules/modules.h"
#include "platform/log/log.h"
#include "platform/scene/services.h"

namespace quillo {

// A failure is cached as null too, so it is neither tried again nor logged twice. The mutex is
// held while the library loads and its entry function runs; that code must not call back into this
// function, or it would deadlock.
const void* load_module_entry(const std::string& name, Log& log, const std::string& folder) {
  // Loaded once and kept for good: the services' objects run the module's code until exit.
  static std::mutex mu;
  static std::map<std::string, const void*> entries;
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = entries.find(name); it != entries.end()) return it->second;
  const std::string file = "libquillo_" + name + ".so";
  std::vector<std::string> tries;
  std::error_code ec;
  // If the link cannot be read, ec is set and, without a folder, only the bare file name is tried.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!folder.empty()) tries.push_back(folder + "/" + file);
  else if (!ec) tries.push_back((exe.parent_path() / file).string());
  tries.push_back(file);
  const void* entry = nullptr;
  std::string why;
  for (const auto& path : tries) {
    // RTLD_NOW makes a missing symbol fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded after it.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      // The bare name comes last and often just says "not found". It must not hide an earlier
      // reason, such as a copy beside the program that lacks a dependency.
      if (why.empty() || path != file) why = dlerror();
      continue;
    }
    using Entry = const void* (*)();
    if (auto f = reinterpret_cast<Entry>(dlsym(lib, ("quillo_module_" + name).c_str()))) entry = f();
    // Each module's table must start with an int holding its ABI number, which is read before the
    // table's real type is known.
    if (entry && *static_cast<const int*>(entry) == kModulesAbi) break;
    why = entry ? "built for another version of the app" : "no entry";
    // Cleared so that a refused table is not cached, or taken for the result of the next path.
    entry = nullptr;
  }
  if (!entry) log.line("modules: cannot load " + file + " (" + why + "); its services are off");
  entries[name] = entry;
  return entry;
}

namespace {

// The cast is unchecked: the caller has to pair the name with the right table type.
template <class Table>
const Table* module(const char* name, Log& log) {
  return static_cast<const Table*>(load_module_entry(name, log));
}

class LoadedVideo : public Video {
 public:
  LoadedVideo(FfmpegVideoOptions o, Log& log) : options_(std::move(o)), log_(log) {}
  std::unique_ptr<VideoPlayer> make_player() override { return real().make_player(); }
  std::unique_ptr<AudioOutput> make_audio_output() override { return real().make_audio_output(); }

 private:
  Video& real() {
    if (!real_ && !tried_) {
      // Set before loading, so a failed attempt is not repeated on every call.
      tried_ = true;
      if (auto m = module<VideoModule>("video", log_)) real_ = m->video(options_);
    }
    return real_ ? *real_ : null_service<Video>();
  }
  FfmpegVideoOptions options_;
  Log& log_;
  std::unique_ptr<Video> real_;
  bool tried_ = false;
};

class LoadedHttp : public HttpClient {
 public:
  LoadedHttp(HttpClientOptions o, Log& log) : options_(std::move(o)), log_(log) {}
  std::shared_ptr<HttpRequest> post_form(const std::string& url, const Form& fields) override {
    return real().post_form(url, fields);
  }
  std::shared_ptr<HttpRequest> get(const std::string& url) override { return real().get(url); }
  // Nothing is under way before the first request.
  void poll() override {
    if (real_) real_->poll();
  }
  size_t pending() const override { return real_ ? real_->pending() : 0; }

 private:
  // One attempt, as in LoadedVideo; poll and pending look at real_ directly and so stay clear of
  // it.
  HttpClient& real() {
    if (!real_ && !tried_) {
      tried_ = true;
      if (auto m = module<HttpModule>("http", log_)) real_ = m->client(options_);
    }
    return real_ ? *real_ : null_service<HttpClient>();
  }
  HttpClientOptions options_;
  Log& log_;
  std::unique_ptr<HttpClient> real_;
  bool tried_ = false;
};

class LoadedSpeech : public Speech {
 public:
  LoadedSpeech(std::string dir, Log& log) : dir_(std::move(dir)), log_(log) {}
  bool ready() const override { return real().ready(); }
  bool knows(const std::string& text) const override { return real().knows(text); }
  void begin(const SpeechTask& task) override { real().begin(task); }
  // No attempt before the first `begin`: nothing to feed, finish, cancel or take.
  void feed(const float* samples, size_t n) override {
    if (real_) real_->feed(samples, n);
  }
  void finish() override {
    if (real_) real_->finish();
  }
  void cancel() override {
    if (real_) real_->cancel();
  }
  std::optional<SpeechResult> result() override { return real_ ? real_->result() : std::nullopt; }
  bool deciding() const override { return real_ && real_->deciding(); }

 private:
  // Const because ready and knows are const yet may be the first call to need the module; hence
  // the mutable members.
  Speech& real() const {
    if (!real_ && !tried_) {
      tried_ = true;
      if (auto m = module<SpeechModule>("speech", log_)) real_ = m->recogniser(dir_, &log_);
    }
    return real_ ? *real_ : null_service<Speech>();
  }
  const std::string dir_;
  Log& log_;
  mutable std::unique_ptr<Speech> real_;
  mutable bool tried_ = false;
};

// Lives in the same module as the video service. An empty path picks the device camera;
// `deterministic` matters only for a file.
class LoadedCamera : public Camera {
 public:
  LoadedCamera(std::string path, bool deterministic, Log& log)
      : path_(std::move(path)), deterministic_(deterministic), log_(log) {}
  std::vector<CameraInfo> devices() override { return real().devices(); }
  std::unique_ptr<CameraFeed> open(const CameraInfo& d, int w, int h) override { return real().open(d, w, h); }

 private:
  Camera& real() {
    if (!real_ && !tried_) {
      tried_ = true;
      if (auto m = module<VideoModule>("video", log_))
        real_ = path_.empty() ? m->device_camera() : m->file_camera(path_, deterministic_);
    }
    return real_ ? *real_ : null_service<Camera>();
  }
  const std::string path_;
  const bool deterministic_;
  Log& log_;
  std::unique_ptr<Camera> real_;
  bool tried_ = false;
};

class LoadedTracking : public Tracking {
 public:
  explicit LoadedTracking(Log& log) : log_(log) {}
  // Null when the module cannot be had, so callers must check the result.
  std::unique_ptr<TargetTracker> make(const Picture& target, double width_units) override {
    auto m = module<ArModule>("ar", log_);
    return m ? m->tracker(target, width_units) : nullptr;
  }

 private:
  Log& log_;
};

}  // namespace

std::unique_ptr<Video> make_loaded_video(FfmpegVideoOptions options, Log& log) {
  return std::make_unique<LoadedVideo>(std::move(options), log);
}
std::unique_ptr<HttpClient> make_loaded_http_client(HttpClientOptions options, Log& log) {
  return std::make_unique<LoadedHttp>(std::move(options), log);
}
std::unique_ptr<Speech> make_loaded_speech(std::string model_dir, Log& log) {
  return std::make_unique<LoadedSpeech>(std::move(model_dir), log);
}
std::unique_ptr<Camera> make_loaded_camera(std::string path, bool deterministic, Log& log) {
  return std::make_unique<LoadedCamera>(std::move(path), deterministic, log);
}
std::unique_ptr<Tracking> make_loaded_tracking(Log& log) { return std::make_unique<LoadedTracking>(log); }

void use_loaded_physics(Log& log) {
  // Runs for every physics object asked for; the cache makes only the first call load anything.
  // Without the module it gives null.
  set_physics_maker([&log]() -> std::unique_ptr<Physics> {
    auto m = module<PhysicsModule>("physics", log);
    return m ? m->physics() : nullptr;
  });
}

}  // namespace quillo
