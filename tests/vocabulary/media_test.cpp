// The WAV writer, the picture orientation from EXIF, and the file copies the add-item form uses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/picker/picker.h"
#include "platform/sound/sound.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// Assembles a little-endian value byte by byte, so the checks do not depend on the host's byte
// order. The top byte is cast first because a byte of 128 or more, promoted to int, would not fit
// after a shift by 24. Nothing checks bounds: at + 3 must lie inside b.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4); }

TEST(WavWriter, HeaderFieldsAreExactForStereo) {
  SoundBuffer buf;
  buf.channels = 2;
  buf.frequency = 44100;
  // Samples are interleaved, so 10 stereo frames take 20 floats. At two bytes each that is 40 data
  // bytes, and 84 with the 44-byte header.
  buf.samples.assign(2 * 10, 0.f);  // 10 frames
  const auto b = wav_bytes(buf);
  ASSERT_EQ(b.size(), 44u + 10 * 2 * 2);
  EXPECT_EQ(tag(b, 0), "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 84 - 8 = 76.
  EXPECT_EQ(u32(b, 4), b.size() - 8);
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u16(b, 20), 1);
  EXPECT_EQ(u16(b, 22), 2);
  EXPECT_EQ(u32(b, 24), 44100u);
  EXPECT_EQ(u32(b, 28), 44100u * 2 * 2);
  EXPECT_EQ(u16(b, 32), 4);
  EXPECT_EQ(u16(b, 34), 16);
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(u32(b, 40), 10u * 2 * 2);
}

TEST(WavWriter, SamplesAreScaledBy32767AndTruncated) {
  struct Case { float in; int16_t out; };
  // The fraction is cut toward zero, not rounded: 0.5 * 32767 = 16383.5 gives 16383, and 0.00005
  // gives 1.64, stored as 1. Input beyond full scale is clamped, so -3 gives -32767 and -32768 is
  // not reached.
  const Case cases[] = {{0.f, 0}, {1.f, 32767}, {-1.f, -32767}, {0.5f, 16383}, {-0.5f, -16383},
                        {0.00005f, 1}, {-0.00005f, -1}, {1.5f, 32767}, {-3.f, -32767}};
  SoundBuffer buf;
  for (const auto& c : cases) buf.samples.push_back(c.in);
  const auto b = wav_bytes(buf);
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 2 * k)), cases[k].out) << "sample " << cases[k].in;
}

TEST(WavWriter, AddsTheExtensionOnlyWhenMissingAndMakesTheFolder) {
  testing::TempDir dir;
  Files files(dir.path(), dir.path());
  SoundBuffer buf;
  buf.samples.assign(4, 0.25f);
  // Neither level of this path exists yet, so the first save has to create both.
  const std::string folder = dir.path() + "/new/sub";
  EXPECT_EQ(save_wav(files, folder, "voice", buf), folder + "/voice.wav");
  // The extension is matched without regard to case, and only at the end of the name: "a.wave"
  // still gets ".wav" added.
  EXPECT_EQ(save_wav(files, folder, "LOUD.WAV", buf), folder + "/LOUD.WAV");
  EXPECT_EQ(save_wav(files, folder, "a.wave", buf), folder + "/a.wave.wav");
  EXPECT_EQ(std::filesystem::file_size(folder + "/voice.wav"), 44u + 8u);
}

TEST(Orientation, ExifValuesGiveThePickerCodes) {
  // The index is the EXIF value, so expected[6] = 2 is the left turn. A value outside the table,
  // such as 42, falls back to 0, the upright code.
  const int expected[] = {0, 0, 4, 1, 5, 6, 2, 7, 3};  // EXIF 0 (none) to 8
  for (int v = 0; v <= 8; ++v) EXPECT_EQ(orientation_code_from_exif(v), expected[v]) << "EXIF " << v;
  EXPECT_EQ(orientation_code_from_exif(42), 0);
}

TEST(Orientation, ComesFromTheFilesExifAndIsUpWithout) {
  const std::string data = std::string(QUILLO_TEST_DATA) + "/vocabulary/";
  EXPECT_EQ(picture_orientation(data + "photo_turned.jpg"), 2);  // EXIF 6: turned left
  EXPECT_EQ(picture_orientation(data + "photo.jpg"), 0);
  // An unreadable or absent file gives the same 0 as an upright photo, so the code alone does not
  // tell a caller that reading failed.
  EXPECT_EQ(picture_orientation(data + "not_a_picture.jpg"), 0);
  EXPECT_EQ(picture_orientation(data + "no_such_file.jpg"), 0);
}

TEST(FileCopies, CopyReplacesButCopyWithoutReplacingKeepsTheTarget) {
  testing::TempDir dir;
  Files files(dir.path(), dir.path());
  const std::string a = dir.path() + "/a", b = dir.path() + "/b";
  std::ofstream(a) << "new";
  std::ofstream(b) << "old";
  std::string error;
  // The refused copy runs first, while b still holds "old"; after the replacing copy there would
  // be no old content left to prove it was kept.
  EXPECT_FALSE(files.copy_no_replace(a, b, &error));
  EXPECT_NE(error.find("already exists"), std::string::npos);
  EXPECT_EQ(*files.read_text(b), "old");
  EXPECT_TRUE(files.copy(a, b));
  EXPECT_EQ(*files.read_text(b), "new");
  EXPECT_TRUE(files.copy_no_replace(a, dir.path() + "/c"));
  EXPECT_EQ(*files.read_text(dir.path() + "/c"), "new");
  EXPECT_FALSE(files.copy(dir.path() + "/missing", dir.path() + "/d"));
  // A failed copy must not leave an empty target behind, or a later existence check would take it
  // for a real file.
  EXPECT_FALSE(files.exists(dir.path() + "/d"));
}

TEST(SignalMicrophone, FillsTenSecondsThenStopsByItselfOrHasNoDevice) {
  SignalMicrophone mic;
  ASSERT_TRUE(mic.start(10, 44100));
  for (int k = 0; k < 60 * 3; ++k) mic.update(1.f / 60);
  EXPECT_TRUE(mic.recording());
  // The buffer has its full length from the start, 10 * 44100 = 441000 frames, however much is
  // recorded. After three seconds, second four is still zero.
  EXPECT_EQ(mic.buffer().frames(), 441000u);
  EXPECT_NE(mic.buffer().samples[100], 0.f);
  EXPECT_EQ(mic.buffer().samples[44100 * 4], 0.f);  // not recorded yet
  // Eight more seconds make eleven, one past the buffer's length, so the stop comes from the full
  // buffer and not from a call.
  for (int k = 0; k < 60 * 8; ++k) mic.update(1.f / 60);
  EXPECT_FALSE(mic.recording());
  EXPECT_TRUE(mic.full());
  mic.set_none(true);
  std::string error;
  EXPECT_FALSE(mic.start(10, 44100, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The real SDL2_mixer playback on SDL's dummy audio driver: loads packaged and data-folder
// sounds, refuses what is missing.
TEST(MixerSound, PlaysPackagedAndLocalWavAndRefusesMissingOnes) {
  // Must run before MixerSound is built, because SDL chooses its audio driver when audio is
  // initialised.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::TempDir dir;
  const std::string data = std::string(QUILLO_TEST_DATA) + "/vocabulary";
  Files files(dir.path(), data);
  MixerSound sound(files);
  if (!sound.ok()) GTEST_SKIP() << "no audio driver: " << sound.error();
  auto packaged = sound.load("audio/pencil");
  EXPECT_TRUE(packaged->finished());
  EXPECT_TRUE(packaged->ok());
  EXPECT_TRUE(sound.play(*packaged));

  SoundBuffer buf;
  buf.samples.assign(4410, 0.25f);
  const std::string wav = save_wav(files, dir.path(), "voice", buf);
  auto local = sound.load("file://" + wav);
  EXPECT_TRUE(local->finished());
  EXPECT_TRUE(local->ok());
  EXPECT_TRUE(sound.play(*local));

  // A failed load still returns a clip, finished but not ok, so code waiting on finished() does
  // not hang and has to test ok() as well. The second entry is the path that an empty recording
  // name would produce.
  for (const std::string& missing : std::vector<std::string>{"audio/nothing", "file://" + dir.path() + "/.wav", "../outside"}) {
    auto clip = sound.load(missing);
    EXPECT_TRUE(clip->finished());
    EXPECT_FALSE(clip->ok()) << missing;
    EXPECT_FALSE(sound.play(*clip)) << missing;
  }
  // Ends playback while the clips are still in scope.
  sound.stop_all();
}

}  // namespace
}  // namespace quillo
