#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "window_world/lesson_fixture.h"

namespace quillo::testing {
namespace {

bool is_right(int a) {
  static const std::set<int> right = {2, 5, 6, 7, 8, 10, 12, 13, 18, 19, 20};
  return right.count(a) > 0;
}

// The lesson with the game's panel open, as the activity-2 start control leaves it.
struct Game : Lesson {
  explicit Game(Vec2 screen = {1080, 1920}) : Lesson(screen) {
    start();
    ww().SkipVideo();
    ww().clickLabel2();
    tap("Canvas/Activity2/inicio/jogar");
    frames(1);
  }
  int slot_with(bool right, int skip = 0) {
    for (int i = 0; i < CriaImagens::kPhotos; ++i)
      if (is_right(game().template_of[static_cast<size_t>(i)]) == right && skip-- == 0) return i;
    return -1;
  }
  void tap_slot(int i) { game().SelecionaFoto(game().template_of[static_cast<size_t>(i)], i); }
  int photos_on_screen() {
    int n = 0;
    for (View* v : game().img) {
      const Rect b = v->screen_bounds();
      if (b.x + b.w > 0 && b.x < 1080) ++n;
    }
    return n;
  }
};

TEST(PhotoGame, BuildsEveryTemplateOnceWithTheScreensSpacingAndSpeed) {
  struct Case {
    Vec2 screen;
    float spacing;
    int speed;
  };
  for (const Case c : {Case{{1080, 1920}, 693, -10}, Case{{1024, 1366}, 469, -10}}) {
    Game g(c.screen);
    CriaImagens& game = g.game();
    std::vector<int> templates(game.template_of.begin(), game.template_of.end());
    std::sort(templates.begin(), templates.end());
    for (int k = 0; k < CriaImagens::kPhotos; ++k) EXPECT_EQ(templates[static_cast<size_t>(k)], k);
    EXPECT_EQ(game.speed, c.speed);
    EXPECT_NEAR(game.spacing(), c.spacing, 0.01);
    EXPECT_TRUE(g.log.contains("coloquei a img 22"));
    EXPECT_EQ(game.img[3]->name, "img3");
    EXPECT_EQ(game.img[3]->parent()->name, "IMG_array");
  }
}

TEST(PhotoGame, TheRowLiesWholeOnTheScreenAndKeepsItsHeightWhereItFits) {
  struct Case {
    Vec2 screen;
    float y;  // the row's height, screen pixels from the bottom; 0: lifted to show the photos
  };
  for (const Case c : {Case{{1080, 1920}, 760}, Case{{1536, 2048}, 724}, Case{{2048, 1536}, 468}, Case{{720, 1280}, 440},
                       Case{{1024, 768}, 0}}) {
    Game g(c.screen);
    for (View* v : g.game().img) {
      const Rect b = v->screen_bounds();
      EXPECT_GE(b.y, 0) << c.screen.x << "x" << c.screen.y;
      EXPECT_LE(b.y + b.h, c.screen.y) << c.screen.x << "x" << c.screen.y;
      if (c.y > 0) EXPECT_FLOAT_EQ(v->screen_position().y, c.y) << c.screen.x << "x" << c.screen.y;
      else EXPECT_NEAR(b.y, CriaImagens::kRowMargin, 0.5) << "lifted just enough";
    }
  }
}

TEST(PhotoGame, TheStripNeverRunsOutOfPhotos) {
  Game g;
  // Two minutes of frames: far beyond the point where photos would run out if the restart
  // point drifted away from the photos.
  for (int f = 0; f < 120 * 60; ++f) {
    g.frames(1);
    if (f % 600 == 0) {
      ASSERT_GE(g.photos_on_screen(), 1) << "frame " << f;
    }
  }
  EXPECT_GE(g.photos_on_screen(), 1);
  // Neighbours stay one spacing apart.
  std::vector<float> xs;
  for (View* v : g.game().img) xs.push_back(v->screen_position().x);
  std::sort(xs.begin(), xs.end());
  for (size_t k = 1; k < xs.size(); ++k) EXPECT_NEAR(xs[k] - xs[k - 1], g.game().spacing(), 1.0) << k;
}

TEST(PhotoGame, ARightPhotoIsCountedOnceAndGetsItsMask) {
  Game g;
  const int i = g.slot_with(true);
  g.tap_slot(i);
  g.tap_slot(i);
  EXPECT_EQ(g.game().validouTodas, 1);
  ASSERT_NE(g.game().msk[static_cast<size_t>(i)], nullptr);
  EXPECT_FALSE(g.game().msk[static_cast<size_t>(i)]->active());
  EXPECT_EQ(g.game().img[static_cast<size_t>(i)]->animator->playing_trigger, "someAnima");
  g.seconds(0.45);
  EXPECT_TRUE(g.game().msk[static_cast<size_t>(i)]->active());
  EXPECT_TRUE(g.log.contains("SHOW MASK"));
}

TEST(PhotoGame, AWrongTapStopsTheStripForASecondAndASecondOneKeepsTheSavedSpeed) {
  Game g;
  const float x0 = g.view("Canvas/Activity/janela/GRP_Array").screen_position().x;
  g.tap_slot(g.slot_with(false));
  EXPECT_TRUE(g.game().PauseGame);
  EXPECT_EQ(g.game().speed, 0);
  EXPECT_TRUE(g.shown("Canvas/filtro"));
  EXPECT_EQ(g.view("Canvas/filtro").animator->get_integer("alerta"), 1);
  g.seconds(0.5);
  g.tap_slot(g.slot_with(false, 1));
  EXPECT_EQ(g.view("Canvas/Activity/janela/GRP_Array").screen_position().x, x0) << "stopped";
  g.seconds(0.55);  // the first wait ends
  EXPECT_FALSE(g.game().PauseGame);
  EXPECT_EQ(g.game().speed, -10);
  EXPECT_EQ(g.view("Canvas/filtro").animator->get_integer("alerta"), 0);
  EXPECT_EQ(g.game().validouTodas, 0);
  g.frames(2);
  EXPECT_LT(g.view("Canvas/Activity/janela/GRP_Array").screen_position().x, x0);
}

TEST(PhotoGame, TheEleventhRightPhotoEndsTheGameWithStampTwo) {
  Game g;
  for (int k = 0; k < 10; ++k) g.tap_slot(g.slot_with(true, k));
  g.tap_slot(g.slot_with(false));
  g.seconds(1.1);
  EXPECT_EQ(g.game().final, 0) << "ten are not enough";
  g.tap_slot(g.slot_with(true, 10));
  g.frames(1);
  EXPECT_EQ(g.game().final, 1);
  EXPECT_TRUE(g.m().ww_selo2);
  EXPECT_TRUE(g.ww().ok_2);
  EXPECT_TRUE(g.log.contains("GANHEI o 2! ->True"));
  EXPECT_TRUE(g.data_file_exists(record_file_name(user_id(g.m()))));
  EXPECT_TRUE(g.shown("Canvas/Activity"));
  g.seconds(1);
  EXPECT_FALSE(g.on("Canvas/Activity"));
  EXPECT_TRUE(g.on("Canvas/jaGanhei"));
  EXPECT_FALSE(g.on("Canvas/selos"));
}

}  // namespace
}  // namespace quillo::testing
