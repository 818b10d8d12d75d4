/*
 * Carries out the script commands that stand in for the world outside the app: gallery permission,
 * image picker, microphone, started sounds, speaking practice and AR view. The handlers in
 * Commands either do their work directly or pass the words on to driver members, which cast the
 * engine's service to its scripted double and fail with a message when the run uses something
 * else. Picker answers are followed by a frame and a settle, so the next command meets the app's
 * reaction. The two waits run frames while other work goes on in real time, bounded at 10 seconds.
 */
#include "app/headless_commands.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "activities/ARTracker.h"
#include "platform/gallery/gallery.h"
#include "platform/picker/picker.h"
#include "platform/scene/engine.h"
#include "platform/sound/sound.h"
#include "vocabulary/practice.h"

namespace quillo {

using namespace headless;

// The gallery's answer to the next permission check and request.
bool HeadlessDriver::gallery_command(const std::string& rest, std::string& error) {
  auto* gallery = dynamic_cast<ScriptedGallery*>(&engine_.services().gallery.get());
  if (!gallery) {
    error = "this run has no scripted gallery";
    return false;
  }
  // "ask": the check says should ask, and the student then allows it.
  gallery->on_request.reset();
  // on_request was emptied just before, so the consent left by an earlier "gallery ask" does not
  // linger after a later "gallery deny".
  if (rest == "deny") {
    gallery->answer = Gallery::Permission::denied;
  } else if (rest == "grant") {
    gallery->answer = Gallery::Permission::granted;
  } else if (rest == "ask") {
    gallery->answer = Gallery::Permission::should_ask;
    gallery->on_request = Gallery::Permission::granted;
  } else {
    error = "usage: gallery deny | gallery grant | gallery ask";
    return false;
  }
  return true;
}


// The answer runs only once the double is known to exist and its picker to be open, so callbacks
// need not test either. A callback that returns false must fill the error itself, and then no
// frame runs.
bool HeadlessDriver::answer_picker(std::string& error, const std::function<bool(ScriptedImagePicker&)>& answer) {
  auto* picker = dynamic_cast<ScriptedImagePicker*>(&engine_.services().picker.get());
  if (!picker) {
    error = "this run has no scripted image picker";
    return false;
  }
  if (!picker->is_open()) {
    error = "no image picker is open";
    return false;
  }
  // Noted before the answer, because the answer or the frame after it may change the scene and
  // settle needs the earlier one.
  const Scene* before = engine_.scene();
  if (!answer(*picker)) return false;
  frames(1);
  settle(before);
  return true;
}


// Null means the error is already filled, so callers only test the pointer. The services keep
// ownership of the microphone.
SignalMicrophone* HeadlessDriver::scripted_mic(std::string& error) {
  auto* mic = dynamic_cast<SignalMicrophone*>(&engine_.services().microphone.get());
  if (!mic) error = "this run records from a real microphone";
  return mic;
}


// The whole argument is taken as one path, so a file name may contain spaces. "none" and "tone"
// have handlers of their own.
bool HeadlessDriver::mic_command(const std::string& rest, std::string& error) {
  if (rest.empty()) {
    error = "usage: mic none | mic tone | mic FILE";
    return false;
  }
  SignalMicrophone* mic = scripted_mic(error);
  if (!mic) return false;
  // A WAV file the microphone hears from now on, then silence.
  std::string path = rest;
  std::error_code ec;
  // The path as written wins, and the script's folder is tried second: with script_dir_ "tests",
  // "a.wav" becomes "tests/a.wav" if that file exists. Otherwise the path stays unchanged and
  // read_wav fails on it. The error_code form keeps file system errors from throwing.
  if (!std::filesystem::is_regular_file(path, ec) && std::filesystem::path(path).is_relative() && !script_dir_.empty() &&
      std::filesystem::is_regular_file(script_dir_ + "/" + path, ec))
    path = script_dir_ + "/" + path;
  auto clip = read_wav(path, &error);
  if (!clip) return false;
  // Reached only with a clip in hand, so an unreadable file leaves the microphone as it was. This
  // also undoes an earlier "mic none".
  mic->set_none(false);
  mic->set_clip(std::move(*clip));
  return true;
}


// The name is matched as a substring, so "ding" accepts "sounds/ding.wav". An empty name accepts
// whatever was started, yet still fails if nothing was. On failure the message shows just the last
// sound started.
bool HeadlessDriver::expect_playing(const std::string& name, std::string& error) {
  auto* sound = dynamic_cast<RecordingSound*>(&engine_.services().sound.get());
  if (!sound) {
    error = "this run plays sound for real; nothing is recorded to check";
    return false;
  }
  const auto started = sound->take_played();
  for (const auto& s : started)
    if (s.find(name) != std::string::npos) return true;
  error = "no sound with \"" + name + "\" in its name was started since the last check" +
          (started.empty() ? std::string() : " (started: " + started.back() + ")");
  return false;
}

bool HeadlessDriver::Commands::picker(HeadlessDriver& d, std::string& rest, std::string& error) {
  // Even the usage error goes through answer_picker, so a missing double or a closed picker is
  // reported ahead of it.
  if (rest.empty()) {
    return d.answer_picker(error, [&](ScriptedImagePicker&) {
      error = "usage: picker FILE | picker cancel | picker error TEXT";
      return false;
    });
  }
  return d.answer_picker(error, [&](ScriptedImagePicker& picker) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(rest, ec) && std::filesystem::path(rest).is_relative() &&
        !d.script_dir_.empty() && std::filesystem::is_regular_file(d.script_dir_ + "/" + rest, ec))
      rest = d.script_dir_ + "/" + rest;
    // Tested again after the fallback to the script's folder, so a missing file fails this command
    // instead of reaching the picker.
    if (!std::filesystem::is_regular_file(rest, ec)) {
      error = "no file \"" + rest + "\" to pick";
      return false;
    }
    picker.pick(rest);  // orientation from the file's EXIF
    return true;
  });
}

bool HeadlessDriver::Commands::picker_cancel(HeadlessDriver& d, std::string&, std::string& error) {
  return d.answer_picker(error, [](ScriptedImagePicker& picker) {
    picker.cancel();
    return true;
  });
}

bool HeadlessDriver::Commands::picker_error(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.answer_picker(error, [&](ScriptedImagePicker& picker) {
    picker.fail(rest);
    return true;
  });
}

bool HeadlessDriver::Commands::gallery(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.gallery_command(rest, error);
}

bool HeadlessDriver::Commands::mic_none(HeadlessDriver& d, std::string&, std::string& error) {
  SignalMicrophone* mic = d.scripted_mic(error);
  if (mic) mic->set_none(true);
  return mic != nullptr;
}

bool HeadlessDriver::Commands::mic(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.mic_command(rest, error);
}

bool HeadlessDriver::Commands::mic_tone(HeadlessDriver& d, std::string&, std::string& error) {
  SignalMicrophone* mic = d.scripted_mic(error);
  // When there is no double, scripted_mic has filled the error and nothing is changed.
  if (mic) {
    mic->set_none(false);
    mic->set_tone();
  }
  return mic != nullptr;
}

bool HeadlessDriver::Commands::wait_listening(HeadlessDriver& d, std::string&, std::string& error) {
  // The speaking practice has decided (real time: the recogniser runs on its own thread).
  Scene* s = d.engine_.scene();
  practice* p = s ? s->find_component_of<practice>() : nullptr;
  if (!p) {
    error = "no speaking practice in scene " + (s ? s->name() : S("(none)"));
    return false;
  }
  // A steady clock is unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // If the practice has already decided, the body is skipped and just the closing frame runs.
  while (p->deciding_or_listening()) {
    if (std::chrono::steady_clock::now() > deadline) {
      error = "the speaking practice is still " + p->state + " after 10 s";
      return false;
    }
    d.frames(1);
    // Frames here take a fixed step of app time, not real time, so while deciding the loop sleeps
    // 1 ms a turn to leave the recogniser's thread room. While listening no sleep is needed, as
    // frames alone move things on.
    if (p->state == "deciding") std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  d.frames(1);
  return true;
}

bool HeadlessDriver::Commands::expect_playing(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_playing(rest, error);
}

bool HeadlessDriver::Commands::wait_tracking(HeadlessDriver& d, std::string&, std::string& error) {
  // The AR view has searched the newest camera frame (real time, at most 10 s).
  Scene* s = d.engine_.scene();
  ARTracker* t = s ? s->find_component_of<ARTracker>() : nullptr;
  if (!t) {
    error = "no AR view in scene " + (s ? s->name() : S("(none)"));
    return false;
  }
  d.frames(1);
  if (!t->caught_up(10)) {
    error = "the AR view is still searching after 10 s";
    return false;
  }
  d.frames(1);  // the result is taken on the main thread
  return true;
}

// Runs no frame and does not wait: it reads the latest result as it stands, so "wait tracking"
// belongs before it.
bool HeadlessDriver::Commands::expect_tracked(HeadlessDriver& d, std::string& rest, std::string& error) {
  Scene* s = d.engine_.scene();
  ARTracker* t = s ? s->find_component_of<ARTracker>() : nullptr;
  if (!t) {
    error = "no AR view in scene " + (s ? s->name() : S("(none)"));
    return false;
  }
  if (rest != "yes" && rest != "no") {
    error = "usage: expect tracked yes|no";
    return false;
  }
  // Both sides are yes/no values, so one test covers both forms: seen with "no" fails, and so does
  // unseen with "yes".
  if (t->seen_in_latest() != (rest == "yes")) {
    error = S("the AR view ") + (t->seen_in_latest() ? "sees" : "does not see") + " the printed picture";
    return false;
  }
  return true;
}

}  // namespace quillo
