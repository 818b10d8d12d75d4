// The sound facet: a view that plays a packaged sound, read from its document key and played
// through the sound service (the recording double here).

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/facets/sound.h"
#include "support/fixture.h"

namespace quillo {
namespace {

using testing::EngineFixture;
using testing::TempDir;

// A document over a packaged folder holding one sound, audio/ding.wav.
struct SoundScene {
  // The views text is pasted as it stands into the children array of Canvas, so it must be JSON
  // objects parted by commas. The first one is reached as "Canvas/<name>" and reported as
  // $.views[0].children[0].
  explicit SoundScene(const std::string& views) {
    std::filesystem::create_directories(assets.path() + "/audio");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the engine starts. Four bytes are enough because the sound service here only records
    // names.
    std::ofstream(assets.path() + "/audio/ding.wav") << "RIFF";
    const std::string path = assets.path() + "/a.json";
    std::ofstream(path) << R"({ "scene": "a", "build_index": 0, "views": [ { "name": "Canvas", "canvas": true, "children": [ )"
                        << views << " ] } ] }";
    f = std::make_unique<EngineFixture>(std::vector<SceneEntry>{{"a", 0, path}}, Vec2{1080, 1920}, assets.path());
    opened = f->engine->open_now("a");
    // A refused document gets no frame, but f stays set so that a test can still read
    // last_error().
    if (opened) f->frames(1);
  }
  // Declared before f, so it is destroyed after it: the folder outlives the engine that reads from
  // it.
  TempDir assets;
  std::unique_ptr<EngineFixture> f;
  bool opened = false;
};

TEST(SoundFacet, PlaysItsPackagedClipThroughTheSoundService) {
  SoundScene s(R"({ "name": "speaker", "button": {}, "sound": { "clip": "audio/ding" } }, { "name": "mute" })");
  ASSERT_TRUE(s.opened) << s.f->engine->last_error();
  View& speaker = s.f->view("Canvas/speaker");
  ASSERT_TRUE(speaker.sound);
  EXPECT_EQ(speaker.sound->clip, "audio/ding");
  // Checked before the first play_sound, or a load made by playing would pass as well. The clip is
  // named without its extension: "audio/ding" stands for audio/ding.wav.
  EXPECT_EQ(s.f->sound.loaded(), std::vector<std::string>{"audio/ding"}) << "loaded ahead, in the first frame";

  EXPECT_TRUE(play_sound(&speaker));
  EXPECT_TRUE(play_sound(&speaker));
  EXPECT_EQ(s.f->sound.played(), (std::vector<std::string>{"audio/ding", "audio/ding"}));
  EXPECT_EQ(s.f->sound.loaded().size(), 1u) << "loaded once";

  // Views without a sound, and views a layout left out, play nothing.
  EXPECT_FALSE(play_sound(&s.f->view("Canvas/mute")));
  EXPECT_FALSE(play_sound(nullptr));
  // Still the two plays from above, so neither refused call reached the service.
  EXPECT_EQ(s.f->sound.played().size(), 2u);
}

// A well-formed name with no file behind it does not stop the document from opening; it shows up
// as a false result and a log line.
TEST(SoundFacet, AClipThatIsNotPackagedSaysSoAndPlaysNothing) {
  SoundScene s(R"({ "name": "speaker", "sound": { "clip": "audio/missing" } })");
  ASSERT_TRUE(s.opened) << s.f->engine->last_error();
  EXPECT_FALSE(play_sound(&s.f->view("Canvas/speaker")));
  EXPECT_TRUE(s.f->sound.played().empty());
  EXPECT_TRUE(s.f->log.has("sound: cannot play \"audio/missing\""));
}

TEST(SoundFacet, ATemplateCopyPlaysTheSameClip) {
  SoundScene s(R"({ "name": "speaker", "sound": { "clip": "audio/ding" } })");
  ASSERT_TRUE(s.opened) << s.f->engine->last_error();
  auto copy = s.f->view("Canvas/speaker").clone();
  // The canvas takes ownership of the copy, and c only points at it. No frame runs before the
  // play, so the copy must carry its clip from clone() itself.
  View* c = s.f->view("Canvas").add_child(std::move(copy));
  EXPECT_TRUE(play_sound(c));
  EXPECT_EQ(s.f->sound.played(), std::vector<std::string>{"audio/ding"});
}

struct BadSound {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* view;
  // A fragment to be found anywhere in the message, not the whole of it.
  const char* error;
};

class BadSounds : public ::testing::TestWithParam<BadSound> {};

TEST_P(BadSounds, AreRefusedWithTheLoadersError) {
  SoundScene s(GetParam().view);
  EXPECT_FALSE(s.opened);
  const std::string error = s.f->engine->last_error();
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSounds,
    ::testing::Values(
        BadSound{"no_clip", R"({ "name": "s", "sound": {} })", ": $.views[0].children[0].sound.clip: expected a packaged sound name"},
        BadSound{"not_text", R"({ "name": "s", "sound": { "clip": 3 } })", "$.views[0].children[0].sound.clip: expected a text, found 3"},
        BadSound{"outside", R"({ "name": "s", "sound": { "clip": "../secret" } })",
                 "$.views[0].children[0].sound.clip: expected a packaged sound name, found \"../secret\""},
        BadSound{"a_file", R"({ "name": "s", "sound": { "clip": "file:///tmp/x.wav" } })",
                 "$.views[0].children[0].sound.clip: expected a packaged sound name"},
        BadSound{"unknown_key", R"({ "name": "s", "sound": { "clip": "audio/ding", "loop": true } })",
                 "$.views[0].children[0].sound.loop: unknown key; expected one of: clip"},
        BadSound{"not_object", R"({ "name": "s", "sound": "audio/ding" })",
                 "$.views[0].children[0].sound: expected an object, found \"audio/ding\""}),
    [](const ::testing::TestParamInfo<BadSound>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quillo
