#pragma once
// The services a scene's components reach the platform through. The app wires the real ones,
// tests wire doubles. A service is never null: one left out (or set to nullptr) is a stand-in
// that does nothing, answers "no HTTP client" to requests, and keeps no files.

namespace quillo {

class Log;
class Settings;
class Analytics;
class Browser;
class Device;
class Files;
class HttpClient;
class Video;
class Sound;
class Microphone;
class ImagePicker;
class Camera;
class Gallery;
class ScreenCapture;
class Speech;
class Tracking;

// The stand-ins, one per service type.
template <class T>
T& null_service();
template <> Log& null_service<Log>();
template <> Settings& null_service<Settings>();
template <> Analytics& null_service<Analytics>();
template <> Browser& null_service<Browser>();
template <> Device& null_service<Device>();
template <> Files& null_service<Files>();
template <> HttpClient& null_service<HttpClient>();
template <> Video& null_service<Video>();
template <> Sound& null_service<Sound>();
template <> Microphone& null_service<Microphone>();
template <> ImagePicker& null_service<ImagePicker>();
template <> Camera& null_service<Camera>();
template <> Gallery& null_service<Gallery>();
template <> ScreenCapture& null_service<ScreenCapture>();
template <> Speech& null_service<Speech>();
template <> Tracking& null_service<Tracking>();

// A service reference: set it from a pointer, use it with `->` or `get()`.
template <class T>
class Service {
 public:
  Service() : p_(&null_service<T>()) {}
  Service(T* p) : p_(p ? p : &null_service<T>()) {}  // NOLINT: assigned from pointers by design
  Service& operator=(T* p) {
    p_ = p ? p : &null_service<T>();
    return *this;
  }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T& get() const { return *p_; }
  // True for the stand-in (start-up messages, never a reason to skip a call).
  bool is_stand_in() const { return p_ == &null_service<T>(); }

 private:
  T* p_;
};

struct Services {
  Service<Log> log;
  Service<Settings> settings;
  Service<Analytics> analytics;
  Service<Browser> browser;
  Service<Device> device;
  Service<Files> files;
  Service<HttpClient> http;
  Service<Video> video;
  Service<Sound> sound;
  Service<Microphone> microphone;
  Service<ImagePicker> picker;
  Service<Camera> camera;
  Service<Gallery> gallery;
  Service<ScreenCapture> screen;
  Service<Speech> speech;
  Service<Tracking> tracking;
};

}  // namespace quillo
