/*
 * Provides sound output and a microphone that work without an audio device, and turns recorded
 * buffers into WAV files. RecordingSound settles at load whether an address could play, then logs
 * the names of the clips played, which take_played hands out in batches. SignalMicrophone fills
 * its buffer from a tone or a given clip as update reports time passing, so a recording moves only
 * with those calls. save_wav settles the file name, has wav_bytes build the content and writes it
 * through Files.
 */
#include "platform/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/files/files.h"

namespace quillo {

namespace {

constexpr const char* kFilePrefix = "file://";

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The doubles' clip: decided at the first check, like a load that takes one frame.
class CheckedClip : public SoundClip {
 public:
  CheckedClip(std::string name, bool ok) : SoundClip(std::move(name)), ok_(ok) {}
  bool finished() override { return true; }
  bool ok() const override { return ok_; }
  double seconds() const override { return ok_ ? 1.0 : 0.0; }

 private:
  bool ok_;
};

// Low byte first, as WAV requires, whatever the machine's own order: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}
void put4(std::vector<uint8_t>& b, const char* s) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(s[k]));
}

}  // namespace

// Every address is noted, even one that fails. The answer is fixed here, so a file that appears
// later needs a new load.
std::shared_ptr<SoundClip> RecordingSound::load(const std::string& address) {
  loaded_.push_back(address);
  bool ok = false;
  std::error_code ec;
  if (starts_with(address, kFilePrefix)) {
    const std::string path = address.substr(std::string(kFilePrefix).size());
    ok = std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0;
  } else if (files_) {
    for (const char* ext : {"", ".ogg", ".wav"})
      if (std::filesystem::is_regular_file(files_->asset_path(address + ext), ec)) ok = true;
  } else {
    // With no Files to look in, any address that is not empty counts as playable.
    ok = !address.empty();
  }
  return std::make_shared<CheckedClip>(address, ok);
}

bool RecordingSound::play(SoundClip& clip) {
  if (!clip.finished() || !clip.ok()) return false;
  played_.push_back(clip.name());
  return true;
}

std::vector<std::string> RecordingSound::take_played() {
  // taken_ marks how much of played_ was handed out. After "a" and "b" are taken, playing "c"
  // makes the next call return just "c", while played() still lists all three.
  std::vector<std::string> out(played_.begin() + static_cast<long>(taken_), played_.end());
  taken_ = played_.size();
  return out;
}

bool SignalMicrophone::start(int seconds, int frequency, std::string* error) {
  if (none_) {
    if (error) *error = "no microphone";
    return false;
  }
  buffer_ = SoundBuffer::mono(seconds, frequency);
  if (clip_ && clip_->frequency != frequency) {
    // Keeps the clip at the same moment when its rate changes: sample 11025 at 22050 Hz becomes
    // 22050 at 44100 Hz, both half a second in. Worked out before to_mono replaces the old rate. A
    // new recording goes on from this place, not from the clip's start.
    const size_t at = clip_->frequency > 0 ? clip_at_ * static_cast<size_t>(frequency) / static_cast<size_t>(clip_->frequency) : 0;
    clip_ = to_mono(*clip_, frequency);
    clip_at_ = at;
  }
  written_ = 0;
  full_ = false;
  recording_ = true;
  ++starts_;
  return true;
}

void SignalMicrophone::advance(size_t frames) {
  // Never runs past the buffer, however long the frame was.
  const size_t end = std::min(buffer_.samples.size(), written_ + frames);
  for (; written_ < end; ++written_) {
    if (clip_) {
      buffer_.samples[written_] = clip_at_ < clip_->samples.size() ? clip_->samples[clip_at_++] : 0.f;
      continue;
    }
    // The phase comes from the sample's place in the buffer, so the tone is unbroken across
    // updates of any length.
    buffer_.samples[written_] = static_cast<float>(
        amplitude_ * std::sin(2 * M_PI * hz_ * static_cast<double>(written_) / buffer_.frequency));
  }
  if (written_ >= buffer_.samples.size()) {
    full_ = true;
    recording_ = false;
  }
}

void SignalMicrophone::update(float dt) {
  // Rounded to whole samples: 0.016 s at 44100 Hz is 705.6, so 706 are added.
  if (recording_) advance(static_cast<size_t>(std::lround(dt * buffer_.frequency)));
}

void SignalMicrophone::stop() { recording_ = false; }

void SignalMicrophone::set_clip(SoundBuffer clip) {
  // During a recording the clip is converted at once, as start has already run; otherwise it keeps
  // its own rate until start converts it.
  clip_ = to_mono(clip, recording_ ? buffer_.frequency : clip.frequency);
  clip_at_ = 0;
}

std::vector<uint8_t> wav_bytes(const SoundBuffer& buf) {
  const uint32_t channels = static_cast<uint32_t>(std::max(1, buf.channels));
  const uint32_t rate = static_cast<uint32_t>(std::max(0, buf.frequency));
  // Two bytes for each sample: one second of mono at 44100 Hz takes 88200 bytes, and the RIFF
  // length below is then 88236.
  const uint32_t data_len = static_cast<uint32_t>(buf.frames() * channels * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_len);
  put4(b, "RIFF");
  put32(b, 36 + data_len);  // file length − 8
  put4(b, "WAVE");
  put4(b, "fmt ");
  put32(b, 16);
  put16(b, 1);
  put16(b, static_cast<uint16_t>(channels));
  put32(b, rate);
  // Bytes per second, followed by bytes per frame; players rely on both to keep time and find
  // frame borders.
  put32(b, rate * channels * 2);
  put16(b, static_cast<uint16_t>(channels * 2));
  put16(b, 16);
  put4(b, "data");
  put32(b, data_len);
  // Counts whole frames, as data_len does, so a stray sample of an unfinished frame is left out
  // and the length stays true.
  const size_t n = buf.frames() * channels;
  for (size_t k = 0; k < n; ++k) {
    const float s = std::clamp(buf.samples[k], -1.f, 1.f);
    // 0.5 gives 16383, and -1 gives -32767.
    const auto v = static_cast<int16_t>(s * 32767.f);  // truncation toward zero
    put16(b, static_cast<uint16_t>(v));
  }
  return b;
}

std::string save_wav(const Files& files, const std::string& folder, const std::string& name, const SoundBuffer& buffer,
                     std::string* error) {
  std::string file = name;
  std::string tail = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
  // Only the copied ending is lowered: "Take.WAV" keeps its name and "take.ogg" becomes
  // "take.ogg.wav". The unsigned char matters because tolower is undefined for negative values.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (tail != ".wav") file += ".wav";
  if (!files.create_folder(folder, error)) return {};
  const std::string path = folder + "/" + file;
  if (!files.write_atomic(path, wav_bytes(buffer), error)) return {};
  return path;
}

}  // namespace quillo
