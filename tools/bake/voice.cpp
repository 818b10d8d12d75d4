#include "tools/bake/voice.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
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
// Every word at one loudness, as the EBU R128 standard measures it, so that no card is louder
// than the next; true peaks stay under -1 dB of full scale.
constexpr double kTargetLufs = -18;
constexpr double kPeakLimitDb = -1;
// What lies this far below the word's loudest 10 ms is silence; the margins keep the soft
// start of a fricative and the decay of a final stop.
constexpr double kTrimBelowPeakDb = 50, kTrimAtMostDb = 42, kAboveHissDb = 8;
constexpr double kLeadMargin = 0.04, kTailMargin = 0.1, kFade = 0.01;
constexpr double kPadBefore = 0.03, kPadAfter = 0.1;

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
  if (!on_path("oggenc")) {
    why = "oggenc is not installed (package vorbis-tools)";
    return v;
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

std::optional<Wav> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return std::nullopt;
  uint32_t rate = 0;
  uint16_t format = 0, channels = 0, bits = 0;
  char head[8];
  while (in.read(head, 8)) {
    uint32_t size = 0;
    std::memcpy(&size, head + 4, 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      char fmt[16];
      if (size < 16 || !in.read(fmt, 16)) return std::nullopt;
      std::memcpy(&format, fmt, 2);
      std::memcpy(&channels, fmt + 2, 2);
      std::memcpy(&rate, fmt + 4, 4);
      std::memcpy(&bits, fmt + 14, 2);
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (format != 1 || bits != 16 || channels == 0 || rate == 0) return std::nullopt;
      std::vector<int16_t> all(size / 2);
      in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size() * 2));
      all.resize(static_cast<size_t>(in.gcount()) / 2);
      Wav w;
      w.rate = static_cast<int>(rate);
      // The voices speak mono; a stereo render keeps its first channel.
      for (size_t k = 0; k < all.size(); k += channels) w.samples.push_back(all[k] / 32768.f);
      return w;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return std::nullopt;
}

bool write_wav(const std::string& path, const Wav& w) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<uint32_t>(w.samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(w.rate));
  u32(static_cast<uint32_t>(w.rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float x : w.samples) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.f, 1.f) * 32767.f))));
  return static_cast<bool>(out);
}

std::vector<double> window_levels(const Wav& w) {
  const size_t n = std::max<size_t>(1, static_cast<size_t>(w.rate * kLevelWindow));
  std::vector<double> db;
  for (size_t at = 0; at < w.samples.size(); at += n) {
    const size_t end = std::min(w.samples.size(), at + n);
    double sum = 0;
    for (size_t k = at; k < end; ++k) sum += static_cast<double>(w.samples[k]) * w.samples[k];
    const double rms = std::sqrt(sum / static_cast<double>(end - at));
    db.push_back(rms > 0 ? 20 * std::log10(rms) : -200.0);
  }
  return db;
}

std::optional<Loudness> measure_loudness(const Wav& w) {
  ebur128_state* st = ebur128_init(1, static_cast<unsigned long>(w.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (!st) return std::nullopt;
  Loudness l;
  const bool ok = ebur128_add_frames_float(st, w.samples.data(), w.samples.size()) == EBUR128_SUCCESS &&
                  ebur128_loudness_global(st, &l.lufs) == EBUR128_SUCCESS &&
                  ebur128_true_peak(st, 0, &l.true_peak) == EBUR128_SUCCESS;
  ebur128_destroy(&st);
  // Shorter than one 400 ms block, or all of it below the standard's silence gate.
  if (!ok || !std::isfinite(l.lufs)) return std::nullopt;
  return l;
}

std::optional<Wav> clean_word(const Wav& raw, std::string& why) {
  const auto loud = measure_loudness(raw);
  if (!loud) {
    why = "no speech loud enough to measure";
    return std::nullopt;
  }
  // Loudness first, so that the trim below sees the same word at the same level whatever the
  // voice's own output level; the true peak stays under the limit.
  double gain_db = kTargetLufs - loud->lufs;
  if (loud->true_peak > 0) gain_db = std::min(gain_db, kPeakLimitDb - 20 * std::log10(loud->true_peak));
  const auto gain = static_cast<float>(std::pow(10.0, gain_db / 20));
  Wav w{raw.rate, {}};
  w.samples.reserve(raw.samples.size());
  for (float x : raw.samples) w.samples.push_back(x * gain);

  // Trimmed relative to the word's own loudest moment: a weak consonant at either end (the f of
  // "fish", the k of "pink") is far above the floor, and a margin keeps its edges.
  // A voice that hisses between words lifts the floor: the cut then sits a little above the
  // hiss (its level: the quietest fifth of the render), but never closer to the peak than
  // kTrimAtMostDb.
  const auto levels = window_levels(w);
  const double peak = *std::max_element(levels.begin(), levels.end());
  auto sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 5), sorted.end());
  const double hiss = sorted[sorted.size() / 5];
  const double cut = std::min(peak - kTrimAtMostDb, std::max(peak - kTrimBelowPeakDb, hiss + kAboveHissDb));
  size_t first = levels.size(), last = 0;
  for (size_t k = 0; k < levels.size(); ++k)
    if (levels[k] >= cut) {
      first = std::min(first, k);
      last = k;
    }
  const size_t n = static_cast<size_t>(w.rate * kLevelWindow);
  const auto lead = static_cast<size_t>(w.rate * kLeadMargin), tail = static_cast<size_t>(w.rate * kTailMargin);
  const size_t begin = first * n > lead ? first * n - lead : 0;
  const size_t end = std::min(w.samples.size(), (last + 1) * n + tail);
  // Short fades on the cut edges (they lie in the margins, far below the word), then a breath of
  // silence on each side so the word does not start with a click.
  std::vector<float> word(w.samples.begin() + static_cast<std::ptrdiff_t>(begin),
                          w.samples.begin() + static_cast<std::ptrdiff_t>(end));
  const size_t fade = std::min(word.size() / 2, static_cast<size_t>(w.rate * kFade));
  for (size_t k = 0; k < fade; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(fade);
    word[k] *= f;
    word[word.size() - 1 - k] *= f;
  }
  Wav out{w.rate, {}};
  out.samples.assign(static_cast<size_t>(w.rate * kPadBefore), 0.f);
  out.samples.insert(out.samples.end(), word.begin(), word.end());
  out.samples.insert(out.samples.end(), static_cast<size_t>(w.rate * kPadAfter), 0.f);
  out.begin = begin;
  out.end = end;
  // The standard's 400 ms blocks fall differently on the short clip than on the render: measured
  // again as it will be heard, and set once more.
  if (const auto heard = measure_loudness(out)) {
    double again = kTargetLufs - heard->lufs;
    if (heard->true_peak > 0) again = std::min(again, kPeakLimitDb - 20 * std::log10(heard->true_peak));
    const auto g = static_cast<float>(std::pow(10.0, again / 20));
    for (float& x : out.samples) x *= g;
  }
  return out;
}

std::optional<Wav> render(const Voice& v, const std::string& text, const std::string& work, std::string& why) {
  if (!sayable(text, why)) return std::nullopt;
  std::error_code ec;
  fs::create_directories(work, ec);
  const std::string txt = work + "/say.txt", raw = work + "/raw.wav", log = work + "/log.txt";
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
      return std::nullopt;
  }
  auto rendered = run(say, log) == 0 ? read_wav(raw) : std::nullopt;
  if (!rendered) why = v.name + " could not say \"" + text + "\": " + tail(log);
  return rendered;
}

bool speak(const Voice& v, const std::string& text, const std::string& out, const std::string& work, unsigned serial,
           std::string& why) {
  const auto rendered = render(v, text, work, why);
  if (!rendered) return false;
  const std::string trimmed = work + "/word.wav", log = work + "/log.txt";
  const auto word = clean_word(*rendered, why);
  if (!word) {
    why = v.name + " said nothing for \"" + text + "\": " + why;
    return false;
  }
  const double secs = static_cast<double>(word->end - word->begin) / word->rate;
  if (secs < kShortestWord) {
    why = v.name + " said nothing for \"" + text + "\" (" + std::to_string(secs) + " s of sound)";
    return false;
  }
  if (!write_wav(trimmed, *word)) {
    why = "could not write the sound of \"" + text + "\" to " + trimmed;
    return false;
  }
  const std::vector<std::string> pack = {"oggenc", "-Q", "-q", "4", "-s", std::to_string(serial), "-o", out, trimmed};
  if (run(pack, log) != 0) {
    why = "oggenc could not pack the sound of \"" + text + "\": " + tail(log);
    return false;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return true;
}

}  // namespace quillo::bake
