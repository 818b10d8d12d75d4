#include "tools/bake/voice.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace quillo::bake {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHtsVoice = "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts";
constexpr double kShortestWord = 0.08;  // seconds of speech; less means the voice said nothing

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && ::access((d + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

std::string tail(const std::string& file, size_t max = 300) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t.size() > max ? "…" + t.substr(t.size() - max) : t;
}

constexpr int kStepSeconds = 60;  // one word never takes this long; a stuck step is stopped

// Runs a program with its arguments (no shell), its output into `log`; the exit status, or
// 124 when it ran past its time and was stopped.
int run(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return 127;
  int status = 0;
  for (int waited_ms = 0;; waited_ms += 10) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return 127;
    if (waited_ms >= kStepSeconds * 1000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      std::ofstream(log, std::ios::app) << argv[0] << " took more than " << kStepSeconds << " s and was stopped\n";
      return 124;
    }
    ::usleep(10 * 1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

Voice choose_voice(std::string& why) {
  Voice v;
  for (const char* tool : {"sox", "oggenc"}) {
    if (!on_path(tool)) {
      why = std::string(tool) + " is not installed (packages sox and vorbis-tools)";
      return v;
    }
  }
  std::error_code ec;
  if (on_path("text2wave") && fs::is_directory(kHtsVoice, ec)) {
    v.kind = Voice::Kind::festival;
    v.name = "festival cmu_us_slt_arctic_hts";
  } else if (on_path("flite")) {
    v.kind = Voice::Kind::flite;
    v.name = "flite slt";
  } else if (on_path("espeak-ng")) {
    v.kind = Voice::Kind::espeak;
    v.name = "espeak-ng en-us";
  } else {
    why = "no voice is installed (festival with festvox-us-slt-hts, flite or espeak-ng)";
  }
  return v;
}

bool sayable(const std::string& text, std::string& why) {
  bool letters = false;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) && ch < 0x80) {
      letters = true;
      continue;
    }
    if (std::strchr(" '-,.!?", ch) && ch != 0) continue;
    why = "the voice cannot say \"" + text + "\": only English letters, digits, spaces and ' - , . ! ? are spoken";
    return false;
  }
  if (!letters) why = "the voice cannot say \"" + text + "\": there is no word in it";
  return letters;
}

double wav_seconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  uint32_t rate = 0, data = 0;
  uint16_t channels = 0, bits = 0;
  char head[8];
  while (in.read(head, 8)) {
    uint32_t size = 0;
    std::memcpy(&size, head + 4, 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      char fmt[16];
      if (size < 16 || !in.read(fmt, 16)) return -1;
      std::memcpy(&channels, fmt + 2, 2);
      std::memcpy(&rate, fmt + 4, 4);
      std::memcpy(&bits, fmt + 14, 2);
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(head, "data", 4) == 0) {
      data = size;
      break;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  if (rate == 0 || channels == 0 || bits != 16) return -1;
  return static_cast<double>(data) / (static_cast<double>(rate) * channels * 2);
}

bool speak(const Voice& v, const std::string& text, const std::string& out, const std::string& work, unsigned serial,
           std::string& why) {
  if (!sayable(text, why)) return false;
  std::error_code ec;
  fs::create_directories(work, ec);
  const std::string txt = work + "/say.txt", raw = work + "/raw.wav", trimmed = work + "/word.wav",
                    log = work + "/log.txt";
  {
    std::ofstream t(txt, std::ios::binary | std::ios::trunc);
    t << text << "\n";
  }
  std::vector<std::string> say;
  switch (v.kind) {
    case Voice::Kind::festival:
      say = {"text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", raw, txt};
      break;
    case Voice::Kind::flite:
      say = {"flite", "-voice", "slt", "-f", txt, "-o", raw};
      break;
    case Voice::Kind::espeak:
      say = {"espeak-ng", "-v", "en-us", "-f", txt, "-w", raw};
      break;
    case Voice::Kind::none:
      why = "no voice";
      return false;
  }
  if (run(say, log) != 0 || wav_seconds(raw) < 0) {
    why = v.name + " could not say \"" + text + "\": " + tail(log);
    return false;
  }
  // Silence off both ends (the reversed trim takes the tail), peaks to -1 dB, a breath of
  // silence back on each side so the word does not start with a click. No dither: -D keeps
  // the result the same on every run.
  const std::vector<std::string> clean = {"sox", "-D", raw, trimmed, "silence", "1", "0.02", "0.5%", "reverse",
                                          "silence", "1", "0.02", "0.5%", "reverse", "norm", "-1", "pad", "0.05",
                                          "0.1"};
  if (run(clean, log) != 0) {
    why = "sox could not clean the sound of \"" + text + "\": " + tail(log);
    return false;
  }
  const double secs = wav_seconds(trimmed);
  if (secs < kShortestWord + 0.15) {
    why = v.name + " said nothing for \"" + text + "\" (" + std::to_string(secs) + " s after trimming)";
    return false;
  }
  const std::vector<std::string> pack = {"oggenc", "-Q", "-q", "4", "-s", std::to_string(serial), "-o", out, trimmed};
  if (run(pack, log) != 0) {
    why = "oggenc could not pack the sound of \"" + text + "\": " + tail(log);
    return false;
  }
  fs::remove_all(work, ec);
  return true;
}

}  // namespace quillo::bake
