#pragma once
// The services a scene's components reach the platform through. The app wires the real ones,
// tests wire doubles.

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

struct Services {
  Log* log = nullptr;
  Settings* settings = nullptr;
  Analytics* analytics = nullptr;
  Browser* browser = nullptr;
  Device* device = nullptr;
  Files* files = nullptr;
  HttpClient* http = nullptr;
  Video* video = nullptr;
  Sound* sound = nullptr;
  Microphone* microphone = nullptr;
  ImagePicker* picker = nullptr;
  Camera* camera = nullptr;
  Gallery* gallery = nullptr;
  ScreenCapture* screen = nullptr;
};

}  // namespace quillo
