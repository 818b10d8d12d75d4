/*
 * Plays the lesson's photo game through a fixture and checks its layout, taps, count and ending.
 * Game opens the activity, and tests then reach photos in two ways: tap_slot calls SelecionaFoto
 * for a slot wherever its photo lies, while tap goes by a view's path and is used where touch
 * itself matters. Which template sits in which slot comes from template_of, so tests pick slots by
 * asking is_right about the template, not by a fixed index. Tests advance time themselves with
 * frames and seconds, and a state that follows a delay has to be waited for before it is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/picture/picture.h"
#include "window_world/lesson_fixture.h"

namespace quillo::testing {
namespace {

// These are template numbers, not slots. There are eleven of them, the same eleven that the score
// text and the ending count to, so a change to the set touches those expectations too.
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
  // The skip counter drops only at slots of the wanted kind, because && stops before it at the
  // others. With skip 1 the first match lowers it to 0 and the second match is returned, so skips
  // 0 to 10 give eleven different right slots. If too few slots match the result is -1, which is
  // no valid index for tap_slot, so callers ask only for slots that exist.
  int slot_with(bool right, int skip = 0) {
    for (int i = 0; i < CriaImagens::kPhotos; ++i)
      if (is_right(game().template_of[static_cast<size_t>(i)]) == right && skip-- == 0) return i;
    return -1;
  }
  // Hands over the template number and the slot it sits in, which must belong together. No touch
  // is sent, so a photo outside the view can be chosen as well.
  void tap_slot(int i) { game().SelecionaFoto(game().template_of[static_cast<size_t>(i)], i); }
  // Counts a photo if part of it lies between 0 and 1080, so it suits the default screen width
  // only. A photo at x -100 that is 150 wide counts, as its right edge is at 50; one ending
  // exactly at 0 does not.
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
    // Sorts a copy, so the game's own order stays as it is. If entry k then equals k for each k
    // below kPhotos, every template is present and none is there twice.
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
      // A y of 0 marks a screen where the row cannot keep its height, here 1024 by 768. There the
      // photo's lower edge is compared with the margin instead.
      if (c.y > 0) EXPECT_FLOAT_EQ(v->screen_position().y, c.y) << c.screen.x << "x" << c.screen.y;
      else EXPECT_NEAR(b.y, CriaImagens::kRowMargin, 0.5) << "lifted just enough";
    }
  }
}

// Each photo shows the place its name says: the landmarks no emoji shows are the bake's
// drawings, and no flag stands in for a place.
TEST(PhotoGame, EveryPhotoShowsThePlaceItNames) {
  Game g;
  const std::pair<const char*, const char*> drawn[] = {{"Eiffel Tower", "lesson/eiffel_tower"},
                                                       {"Grand Canyon", "lesson/grand_canyon"},
                                                       {"Christ the Redeemer", "lesson/christ_the_redeemer"},
                                                       {"Sydney Opera House", "lesson/sydney_opera_house"},
                                                       {"Great Wall", "lesson/great_wall"}};
  View& templates = g.view("Canvas/Activity/imgGrp");
  for (const auto& t : templates.children()) {
    const std::string name = t->find("nome")->text->text;
    const ImageFacet& art = *t->find("fundo/arte")->image;
    // Flags are pairs of regional indicators, U+1F1E6 to U+1F1FF (F0 9F 87 A6..BF in UTF-8).
    EXPECT_EQ(art.emoji.rfind("\xF0\x9F\x87", 0), std::string::npos) << name << " is shown by a flag";
    EXPECT_NE(art.emoji, "\xF0\x9F\x97\xBC") << name << ": the tower emoji is Tokyo Tower";
    for (const auto& [place, picture] : drawn)
      if (name.find(place) != std::string::npos) {
        EXPECT_EQ(art.picture, picture) << name;
      }
    if (!art.picture.empty()) {
      auto pic = load_picture_file(std::string(QUILLO_BINARY_DIR) + "/assets/" + art.picture + ".png");
      ASSERT_TRUE(pic) << art.picture << " is baked";
      size_t ink = 0;
      // Every fourth byte from index 3 is a pixel's alpha, and a pixel counts as ink when it is
      // more than about half opaque. The limit below is a tenth of the pixels: a 100 by 100
      // picture has 40000 bytes, so more than 1000 pixels must be inked.
      for (size_t k = 3; k < pic->rgba.size(); k += 4) ink += pic->rgba[k] > 128;
      EXPECT_GT(ink, pic->rgba.size() / 4 / 10) << art.picture << " has a drawing on it";
    }
  }
}

TEST(PhotoGame, TheStripNeverRunsOutOfPhotos) {
  Game g;
  // Two minutes of frames: far beyond the point where photos would run out if the restart
  // point drifted away from the photos.
  for (int f = 0; f < 120 * 60; ++f) {
    g.frames(1);
    // Looks at frames 0, 600 and so on up to 6600, and ASSERT ends the test at the first empty
    // strip. The check after the loop covers the final frame.
    if (f % 600 == 0) {
      ASSERT_GE(g.photos_on_screen(), 1) << "frame " << f;
    }
  }
  EXPECT_GE(g.photos_on_screen(), 1);
  // Neighbours stay one spacing apart.
  std::vector<float> xs;
  for (View* v : g.game().img) xs.push_back(v->screen_position().x);
  // Slot order need not be the order on screen, so the positions are sorted before neighbours are
  // compared.
  std::sort(xs.begin(), xs.end());
  for (size_t k = 1; k < xs.size(); ++k) EXPECT_NEAR(xs[k] - xs[k - 1], g.game().spacing(), 1.0) << k;
}

TEST(PhotoGame, ARightPhotoIsCountedOnceAndGetsItsMask) {
  Game g;
  const int i = g.slot_with(true);
  g.tap_slot(i);
  // The second tap on the same slot must leave the count at 1.
  g.tap_slot(i);
  EXPECT_EQ(g.game().validouTodas, 1);
  ASSERT_NE(g.game().msk[static_cast<size_t>(i)], nullptr);
  EXPECT_FALSE(g.game().msk[static_cast<size_t>(i)]->active());
  EXPECT_EQ(g.game().img[static_cast<size_t>(i)]->animator->playing_trigger, "someAnima");
  // The mask exists right after the tap but is still inactive while the photo's animation starts;
  // it has to be showing within 0.45 seconds.
  g.seconds(0.45);
  EXPECT_TRUE(g.game().msk[static_cast<size_t>(i)]->active());
  EXPECT_TRUE(g.log.contains("SHOW MASK"));
}

// The mask's words lie on the found photo, clear of its name.
TEST(PhotoGame, TheFoundMarkSitsOnThePhotoAndLeavesItsNameReadable) {
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{1536, 2048}, Vec2{2048, 1536}, Vec2{720, 1280}}) {
    Game g(screen);
    const int i = g.slot_with(true);
    g.tap_slot(i);
    g.seconds(0.45);
    View* photo = g.game().img[static_cast<size_t>(i)];
    View* mask = g.game().msk[static_cast<size_t>(i)];
    ASSERT_TRUE(mask && mask->active());
    const Rect card = photo->screen_bounds(), name = photo->find("nome")->screen_bounds();
    // A std::function is used because the check calls itself for the children, which it does
    // through the captured reference. Views without text are passed over, but their children are
    // still visited.
    std::function<void(const View&)> check = [&](const View& v) {
      if (v.text) {
        const Rect t = v.screen_bounds();
        EXPECT_TRUE(card.contains({t.x, t.y}) && card.contains({t.x + t.w, t.y + t.h})) << v.path() << " off the card";
        // Both sides of the overlap must exceed one pixel to count as covering the name. An
        // overlap 40 wide and 0.5 high is a mere touching edge and passes.
        const Rect over = t.intersect(name);
        EXPECT_FALSE(over.w > 1 && over.h > 1) << v.path() << " lies on the photo's name at " << screen.x;
      }
      for (const auto& c : v.children()) check(*c);
    };
    check(*mask);
  }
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
  // This tap comes while the speed is already 0. If it saved that 0 as the speed to go back to,
  // the strip would stay stopped for good; the -10 expected below rules that out.
  g.tap_slot(g.slot_with(false, 1));
  EXPECT_EQ(g.view("Canvas/Activity/janela/GRP_Array").screen_position().x, x0) << "stopped";
  // Brings the time since the first wrong tap to 1.05 seconds but only 0.55 since the second, so
  // the second tap must not lengthen the stop.
  g.seconds(0.55);  // the first wait ends
  EXPECT_FALSE(g.game().PauseGame);
  EXPECT_EQ(g.game().speed, -10);
  EXPECT_EQ(g.view("Canvas/filtro").animator->get_integer("alerta"), 0);
  EXPECT_EQ(g.game().validouTodas, 0);
  g.frames(2);
  EXPECT_LT(g.view("Canvas/Activity/janela/GRP_Array").screen_position().x, x0);
}

// A finger's taps on the photos reach them while the strip is stopped (the alert shows over it).
TEST(PhotoGame, DuringTheStopARightPhotoTappedIsCountedAtOnce) {
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{2048, 1536}}) {
    Game g(screen);
    const Rect window = g.view("Canvas/Activity/janela").screen_bounds();
    // Finds a photo of the wanted kind whose position is more than 60 pixels inside both side
    // edges of the window, so that a tap does not fall on a cut-off photo. An empty path means
    // there is none at this moment.
    auto tappable = [&](bool right) {
      for (int i = 0; i < CriaImagens::kPhotos; ++i) {
        const Vec2 c = g.game().img[static_cast<size_t>(i)]->screen_position();
        if (is_right(g.game().template_of[static_cast<size_t>(i)]) == right && c.x > window.x + 60 &&
            c.x < window.x + window.w - 60)
          return g.game().img[static_cast<size_t>(i)]->path();
      }
      return std::string();
    };
    // Wait for a right and a wrong photo to be in view together.
    for (int f = 0; f < 3000 && (tappable(true).empty() || tappable(false).empty()); ++f) g.frames(1);
    // Both paths are taken before either tap. The wrong tap then stops the strip, which keeps the
    // right photo in view for the tap that follows.
    const std::string right = tappable(true), wrong = tappable(false);
    ASSERT_FALSE(right.empty() || wrong.empty());
    g.tap(wrong);
    ASSERT_TRUE(g.game().PauseGame);
    ASSERT_TRUE(g.shown("Canvas/filtro"));
    EXPECT_NO_THROW(g.tap(right)) << screen.x;
    EXPECT_EQ(g.game().validouTodas, 1) << screen.x;
  }
}

TEST(PhotoGame, TheEleventhRightPhotoEndsTheGameWithStampTwo) {
  Game g;
  for (int k = 0; k < 10; ++k) g.tap_slot(g.slot_with(true, k));
  // A wrong photo as the eleventh tap must not finish the game. The wait after it outlasts the
  // one-second stop, so the last right photo is tapped with the strip moving again.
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
  // The win is recorded at once, but the activity's panel stays up until this second has passed
  // and only then gives way to jaGanhei.
  g.seconds(1);
  EXPECT_FALSE(g.on("Canvas/Activity"));
  EXPECT_TRUE(g.on("Canvas/jaGanhei"));
  EXPECT_FALSE(g.on("Canvas/selos"));
}

TEST(PhotoGame, TheChildSeesHowManyOfTheElevenAreFound) {
  Game g;
  const char* count = "Canvas/Activity/placar/t";
  EXPECT_EQ(g.view(count).text->text, "Achei 0 de 11 · Found 0 of 11");
  for (int k = 0; k < 3; ++k) g.tap_slot(g.slot_with(true, k));
  g.tap_slot(g.slot_with(true, 0));  // found already
  g.tap_slot(g.slot_with(false));    // wrong
  EXPECT_EQ(g.view(count).text->text, "Achei 3 de 11 · Found 3 of 11");
  // Lets the stop from the wrong tap run out before the remaining eight, k from 3 to 10, bring the
  // count to eleven.
  g.seconds(1.1);
  for (int k = 3; k < 11; ++k) g.tap_slot(g.slot_with(true, k));
  EXPECT_EQ(g.view(count).text->text, "Achei 11 de 11 · Found 11 of 11");
  g.frames(1);
  g.seconds(1);
  ASSERT_TRUE(g.on("Canvas/jaGanhei"));
  EXPECT_NE(g.view("Canvas/jaGanhei/cartao/texto").text->text.find("Atividade 2: Caça às fotos e ganhou o carimbo 2"),
            std::string::npos);
}

}  // namespace
}  // namespace quillo::testing
