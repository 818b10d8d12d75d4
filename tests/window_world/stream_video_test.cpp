/*
 * Runs the StreamVideo component in a small scene of its own, with a fake video source whose clips
 * have only a length and a readiness. PlayerScene writes the scene document, registers the
 * components, adds the clips and opens the scene; the panel starts hidden, and showing it is what
 * sets the player going. From there the clip name and video_id decide the course: the intro closes
 * its panel, id 1 starts by itself and id 2 waits for a tap. Tests step time in frames and read
 * the controls, the bar's fill and the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/register_all.h"
#include "platform/picture/live_picture.h"
#include "support/fixture.h"
#include "window_world/StreamVideo.h"

namespace quillo::testing {
namespace {

// A panel holding a player, as the lesson's intro panel does.
std::string player_document(const std::string& clip, int video_id) {
  // The clip name is pasted into the JSON as it is, so it must hold no quotes or backslashes. Play
  // and pause are two buttons bound to the same PlayPauseVideo, which has to tell from its own
  // state which one is meant.
  return R"({ "scene": "player", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
      { "name": "panel", "active": false, "stretch": true, "children": [
        { "name": "screen", "size": [1280, 720], "image": {} },
        { "name": "bar", "size": [1200, 20], "image": { "fill": 0 } },
        { "name": "play", "size": [200, 200], "button": {} },
        { "name": "pause", "active": false, "size": [200, 200], "button": {} },
        { "name": "skip", "active": false, "size": [400, 160], "button": {} },
        { "name": "loading", "active": false, "stretch": true } ] },
      { "name": "show", "size": [200, 200], "position": [0, -800], "button": {} } ] } ],
    "components": [ { "type": "StreamVideo", "id": "player", "on": "Canvas/panel",
      "refs": { "image": "Canvas/panel/screen", "videoObj": "Canvas/panel", "loading": "Canvas/panel/loading",
                "PlayBTN": "Canvas/panel/play", "PauseBTN": "Canvas/panel/pause", "progressBar": "Canvas/panel/bar",
                "skipBtn": "Canvas/panel/skip" },
      "values": { "videoToPlay": ")" +
         clip + R"(", "video_id": )" + std::to_string(video_id) + R"( } } ],
    "bindings": [ { "view": "Canvas/panel/play", "call": "player.PlayPauseVideo" },
                  { "view": "Canvas/panel/pause", "call": "player.PlayPauseVideo" },
                  { "view": "Canvas/panel/skip", "call": "player.SkipVideo" } ] })";
}

struct PlayerScene {
  PlayerScene(const std::string& clip, int video_id) {
    const std::string doc = dir.path() + "/player.json";
    // The stream is a temporary that closes at the end of this statement, so the document is
    // complete on disk before open_now reads it.
    std::ofstream(doc) << player_document(clip, video_id);
    fx = std::make_unique<EngineFixture>(std::vector<SceneEntry>{{"player", 0, doc}});
    register_all(fx->registry);
    fx->video.add_clip("intro_2", {.length = 30});
    fx->video.add_clip("song", {.length = 60});
    fx->video.add_clip("short", {.length = 4});
    // Negative prepare_updates makes a clip that exists but never becomes ready, unlike "missing",
    // which is not added at all.
    fx->video.add_clip("stuck", {.length = 10, .prepare_updates = -1});
    if (!fx->engine->open_now("player")) throw std::runtime_error(fx->engine->last_error());
    fx->frames(1);
  }
  void show_panel() { fx->view("Canvas/panel").set_active(true); }
  // Adding 0.5 rounds to the nearest frame instead of cutting off, so a product that lands a hair
  // under a whole number does not lose a frame.
  void seconds(double s) { fx->frames(static_cast<int>(s * 60 + 0.5)); }
  bool shown(const std::string& p) { return fx->view(p).active_in_hierarchy(); }
  float progress() { return fx->view("Canvas/panel/bar").image->fill; }
  StreamVideo& player() { return *fx->scene().find_component_of<StreamVideo>(); }
  void tap(const std::string& p) { fx->run("tap " + p); }

  // Declared before fx so that it is destroyed after it: the engine goes first, then the directory
  // holding its document.
  TempDir dir;
  std::unique_ptr<EngineFixture> fx;
};

TEST(StreamVideo, IntroShowsNoPlayButtonAndClosesItsPanelAfterFifteenSeconds) {
  PlayerScene s("intro_2", 1);
  s.show_panel();
  EXPECT_TRUE(s.fx->log.contains("<quillo>ENABLE!"));
  EXPECT_TRUE(s.fx->log.contains("MEU ID é:1"));
  s.seconds(0.5);
  EXPECT_FALSE(s.shown("Canvas/panel/play"));
  EXPECT_FALSE(s.shown("Canvas/panel/loading"));
  ASSERT_TRUE(s.fx->view("Canvas/panel/screen").image->live) << "frames reach the image";
  EXPECT_GT(s.fx->view("Canvas/panel/screen").image->live->version(), 0u);
  // Now 14.5 seconds in, and the next wait reaches 16. The clip lasts 30, so it is the time limit
  // that closes the panel, not the clip's end.
  s.seconds(14);
  EXPECT_TRUE(s.shown("Canvas/panel"));
  s.seconds(1.5);
  EXPECT_TRUE(s.fx->log.contains("<quillo>FIM!!!"));
  EXPECT_FALSE(s.shown("Canvas/panel"));
  EXPECT_FALSE(s.player().videoPlayer) << "the playback, and what it held, go with its panel";
  EXPECT_FALSE(s.fx->view("Canvas/panel/screen").image->live) << "the last frame too";
  // No routine may be left behind in the scene once the panel has closed.
  EXPECT_EQ(s.fx->scene().steps().count(), 0u);
}

TEST(StreamVideo, FirstVideoStartsByItselfAndHidesItsPlayButton) {
  PlayerScene s("song", 1);
  s.show_panel();
  s.seconds(1);
  EXPECT_TRUE(s.player().videoPlayer->playing());
  EXPECT_TRUE(s.shown("Canvas/panel/play"));
  s.seconds(1.1);
  EXPECT_FALSE(s.shown("Canvas/panel/play"));
  // A clip that started by itself leaves playingVideo false, while a tap on play sets it. The flag
  // therefore does not tell whether the clip is running; videoPlayer does.
  EXPECT_FALSE(s.player().playingVideo);
}

TEST(StreamVideo, OtherVideosWaitForTheStudentAndTheBarMovesInWholeSeconds) {
  PlayerScene s("song", 2);
  s.show_panel();
  s.seconds(3);
  EXPECT_FALSE(s.player().videoPlayer->playing());
  EXPECT_EQ(s.progress(), 0);
  s.tap("Canvas/panel/play");
  EXPECT_TRUE(s.player().playingVideo);
  EXPECT_TRUE(s.shown("Canvas/panel/pause"));
  s.seconds(2.1);
  EXPECT_FALSE(s.shown("Canvas/panel/pause")) << "the pause control hides after 2 seconds";
  // Together with the 2.1 seconds above this makes 1799 frames, one short of 30 seconds, and the
  // bar must already read 30 of 60. Half a second later the clip is still within its thirtieth
  // whole second, so the fill stays at 0.5.
  s.seconds(30 - 2.1 - 1.0 / 60);
  EXPECT_FLOAT_EQ(s.progress(), 0.5f);
  s.seconds(0.5);
  EXPECT_FLOAT_EQ(s.progress(), 0.5f) << "whole seconds only";
}

TEST(StreamVideo, PauseKeepsTheRoutineAndStopEndsIt) {
  PlayerScene s("song", 2);
  s.show_panel();
  s.seconds(0.2);
  s.tap("Canvas/panel/play");
  // Stopping in the middle of a second keeps a frame more or less from moving the bar to the next
  // whole second.
  s.seconds(5.5);
  s.player().PlayPauseVideo();  // pause
  EXPECT_FALSE(s.player().playingVideo);
  const float held = s.progress();
  s.seconds(3);
  EXPECT_EQ(s.progress(), held);
  EXPECT_FALSE(s.fx->log.contains("<quillo>Done Playing Video"));

  s.player().PlayPauseVideo();  // play again
  s.seconds(1);
  s.player().StopVideo();
  s.seconds(0.1);
  EXPECT_TRUE(s.fx->log.contains("<quillo>STOP VIDEO"));
  EXPECT_TRUE(s.fx->log.contains("<quillo>Done Playing Video"));
  const float after_stop = s.progress();
  // Starts the playback directly, past PlayPauseVideo, so no new routine begins. The clip runs on,
  // and a bar that moved would show the old routine still alive.
  s.player().videoPlayer->play();
  s.seconds(3);
  EXPECT_EQ(s.progress(), after_stop) << "the bar no longer follows once the routine ended";
}

TEST(StreamVideo, LoopedClipTakesTheBarBackToZero) {
  PlayerScene s("short", 1);
  s.show_panel();
  s.seconds(3.5);
  // 3.5 seconds count as 3 whole ones, and 3 of 4 is 0.75. One second later the 4-second clip has
  // wrapped to about 0.5, which counts as 0.
  EXPECT_FLOAT_EQ(s.progress(), 0.75f);
  s.seconds(1);
  EXPECT_FLOAT_EQ(s.progress(), 0.0f);
  EXPECT_TRUE(s.player().videoPlayer->playing());
}

TEST(StreamVideo, ShowingThePanelAgainStartsTheClipAfresh) {
  PlayerScene s("song", 1);
  s.show_panel();
  s.seconds(5);
  s.fx->view("Canvas/panel").set_active(false);
  s.fx->frames(1);
  s.show_panel();
  s.seconds(0.5);
  EXPECT_LT(s.player().videoPlayer->time(), 1.0);
  // Each showing prepares the clip anew, so two showings leave two entries.
  EXPECT_EQ(s.fx->video.prepared_clips().size(), 2u);
  EXPECT_EQ(s.fx->log.count("MEU ID é:1"), 1u) << "the first showing only";
}

// A clip that never gets ready, or does not exist, must not leave the student behind it.
TEST(StreamVideo, ClipThatCannotPlayOffersTheSkipControl) {
  for (const char* clip : {"stuck", "missing"}) {
    PlayerScene s(clip, 1);
    s.show_panel();
    // Ten seconds is the longest the student may wait for the skip control, even when the clip
    // exists and just never gets ready.
    s.seconds(10);
    EXPECT_TRUE(s.shown("Canvas/panel/skip")) << clip;
    EXPECT_FALSE(s.shown("Canvas/panel/loading")) << clip;
    EXPECT_FALSE(s.shown("Canvas/panel/play")) << clip;
    EXPECT_TRUE(s.fx->log.contains("<quillo>VIDEO FALHOU: " + std::string(clip))) << clip;
    EXPECT_EQ(s.progress(), 0) << clip;
  }
  PlayerScene intro("missing", 1);
  intro.player().videoToPlay = "intro_2";
  // Replacing the whole fake drops the clips added by the constructor, so the intro's own name
  // cannot be found either. Skip must then be there within half a second, without the long wait
  // allowed above.
  intro.fx->video = FakeVideo{};  // no clips at all
  intro.show_panel();
  intro.seconds(0.5);
  intro.tap("Canvas/panel/skip");
  EXPECT_FALSE(intro.shown("Canvas/panel")) << "skipping the intro closes it";
}

}  // namespace
}  // namespace quillo::testing
