/*
 * Drives the interactive lesson from the outside and checks what a student would see, what the
 * model stores and what the log says. Most tests build a Lesson fixture, call start, act on it by
 * calling the lesson's handlers directly or by tapping document paths, and then let simulated time
 * pass with seconds or frames. Model fields that start reads, such as the stamp flags and the
 * photo name, must be set before it. Some effects, like the completion card after checkBtn, appear
 * one frame after the call, so a frame is stepped before looking. A few helpers measure text
 * contrast against the fills drawn beneath it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/picture/picture.h"
#include "window_world/lesson_fixture.h"
#include "window_world/StreamVideo.h"
#include "window_world/lesson_links.h"

namespace quillo::testing {
namespace {

// Row k holds the board's two looks for stamp k + 1: index 0 is the look before it is earned,
// index 1 the look after. Tests expect one of the pair to be on and the other off.
const char* kLooks[4][2] = {{"Canvas/selos/selo1_falta", "Canvas/selos/selo1_ganho"},
                            {"Canvas/selos/selo2_falta", "Canvas/selos/selo2_ganho"},
                            {"Canvas/selos/selo3_falta", "Canvas/selos/selo3_ganho"},
                            {"Canvas/selos/selo4_falta", "Canvas/selos/selo4_ganho"}};

// Derived from the model's current user id, so the tests follow whatever id the fixture gives and
// never spell out a file name.
std::string record_name(Lesson& s) { return record_file_name(user_id(s.m())); }

// The flags are set before start because the board picks its looks and writes its log lines while
// starting.
TEST(Lesson, StartShowsTheIntroOverTheBoardWithTheEarnedLooksInStampOrder) {
  Lesson s;
  s.m().ww_selo1 = s.m().ww_selo2 = s.m().ww_selo3 = s.m().ww_selo4 = true;
  s.start();
  EXPECT_TRUE(s.shown("Canvas/videoObj"));
  EXPECT_TRUE(s.on("Canvas/selos"));
  for (const char* p : {"Canvas/Activity", "Canvas/Activity1", "Canvas/Activity2", "Canvas/Activity3",
                        "Canvas/Activity3B", "Canvas/Activity4", "Canvas/jaGanhei", "Canvas/jaGanhei2",
                        "Canvas/Ganhei_over", "Canvas/selos/minha_foto/moldura/MyPhoto"})
    EXPECT_FALSE(s.on(p)) << p;
  for (auto& look : kLooks) {
    EXPECT_FALSE(s.on(look[0])) << look[0];
    EXPECT_TRUE(s.on(look[1])) << look[1];
  }
  const auto& lines = s.log.lines();
  // Gives the index of the first line equal to the whole text, or lines.size() when there is none.
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_LT(at("<quillo>ACERTEI O 1!"), at("<quillo>ACERTEI O 2!"));
  EXPECT_LT(at("<quillo>ACERTEI O 2!"), at("<quillo>completei o LEVEL 3"));
  EXPECT_LT(at("<quillo>completei o LEVEL 3"), at("<quillo>ACERTEI O 4!"));
  // Closes the chain: with each index below the next and the last below the size, all four lines
  // must be present as well as in order. A missing line would have index size and break one of the
  // comparisons. The cast keeps both sides signed.
  EXPECT_LT(at("<quillo>ACERTEI O 4!"), static_cast<long>(lines.size()));
  EXPECT_TRUE(s.log.contains("<quillo>Show image...>/0")) << "a student without a photo";
}

TEST(Lesson, StartWithNoStampsKeepsTheNotEarnedLooksAndLogsNoBoardLine) {
  Lesson s;
  s.start();
  for (auto& look : kLooks) {
    EXPECT_TRUE(s.on(look[0]));
    EXPECT_FALSE(s.on(look[1]));
  }
  // This fragment is common to the lines of stamps 1, 2 and 4; stamp 3 is worded differently and
  // needs the check that follows.
  EXPECT_FALSE(s.log.contains("ACERTEI"));
  EXPECT_FALSE(s.log.contains("LEVEL 3"));
}

// The picture is deliberately not square: 900 x 600 must come out as 600 x 600, the shorter side.
// Each half has its own scope, so the first lesson is gone before the second is built.
TEST(Lesson, TheStudentsPhotoIsShownSquareAtItsTurnAndAFileThatIsNoPictureShowsNothing) {
  Picture photo;
  photo.width = 900;
  photo.height = 600;
  // Four bytes per pixel, 900 * 600 * 4 = 2,160,000 in all, so the buffer matches the width and
  // height set above.
  photo.rgba.assign(900 * 600 * 4, 200);
  {
    Lesson s;
    s.put_data_file("userImg_foto_2026122312345.png");
    // Writes real PNG data to the same path as the placeholder file, and must succeed before the
    // model is pointed at that name.
    ASSERT_TRUE(save_png(s.files.data_path("userImg_foto_2026122312345.png"), photo));
    s.m().my_photo = std::string("userImg_foto_2026122312345.png");
    s.m().ultima_rotacao = 90;
    s.start();
    View& v = s.view("Canvas/selos/minha_foto/moldura/MyPhoto");
    EXPECT_TRUE(v.active());
    // An assertion rather than an expectation, because the next lines dereference the pixels.
    ASSERT_TRUE(v.image && v.image->pixels);
    EXPECT_EQ(v.image->pixels->width, 600);
    EXPECT_EQ(v.image->pixels->height, 600);
    EXPECT_FLOAT_EQ(v.rotation, 90.f);
    EXPECT_TRUE(s.log.contains("<quillo>FILE EXISTS!"));
  }
  {
    Lesson s;
    // The name looks like a picture but the content is plain text, so the file is found and it is
    // the decoding that has to fail without stopping the lesson.
    s.put_data_file("userImg_foto_1.jpg", "not a picture");
    s.m().my_photo = std::string("userImg_foto_1.jpg");
    s.start();
    EXPECT_FALSE(s.on("Canvas/selos/minha_foto/moldura/MyPhoto"));
    EXPECT_TRUE(s.log.contains("is not a picture, not shown"));
  }
}

// Measures the moves as differences: positions are copied before the first frame and compared with
// those after it. The title moves 220 units and the step 400, on tablets only.
TEST(Lesson, TabletWidthsMoveTheQuizPanelAndPhoneWidthsLeaveIt) {
  struct Case {
    Vec2 screen;
    bool tablet;
  };
  // The moves are layout units: screen pixels on the 1536-wide tablet, three quarters of that on a
  // 2048 x 1536 one, whose canvas is as tall.
  for (const Case c : {Case{{1080, 1920}, false}, Case{{1536, 2048}, true}, Case{{2048, 1536}, true}}) {
    // The same document on the same screen without the lesson's start gives the laid-out places.
    Lesson plain(c.screen);
    plain.open("windowtotheworld");
    const Vec2 title = plain.view("Canvas/Activity4").child(1)->screen_position();
    const Vec2 step = plain.view("Canvas/Activity4").child(5)->screen_position();
    // The lesson's start runs within this frame, so the positions above must be read before it and
    // the ones below after it.
    plain.frames(1);
    View& a4 = plain.view("Canvas/Activity4");
    const float dy_title = a4.child(1)->screen_position().y - title.y;
    const float dy_step = a4.child(5)->screen_position().y - step.y;
    // Converts layout units to screen pixels. At a scale of 1 the step moves 400 pixels; at 0.75
    // it moves 400 * 0.75 = 300 and the title 220 * 0.75 = 165.
    const float unit = plain.scene().canvas_scale();
    EXPECT_FLOAT_EQ(dy_title, c.tablet ? 220.f * unit : 0.f) << c.screen.x;
    EXPECT_FLOAT_EQ(dy_step, c.tablet ? 400.f * unit : 0.f) << c.screen.x;
    // The general check takes its scale from the scene itself, so a wrong scale could cancel out
    // on both sides. These two fixed numbers pin the result independently.
    if (c.screen.x == 1536) {
      EXPECT_FLOAT_EQ(dy_step, 400.f);
    }
    if (c.screen.x == 2048) {
      EXPECT_FLOAT_EQ(dy_step, 300.f);
    }
    // The move is vertical only, and the title is also shrunk to 0.8 on tablets.
    EXPECT_FLOAT_EQ(a4.child(5)->screen_position().x, step.x);
    EXPECT_FLOAT_EQ(a4.child(1)->scale.x, c.tablet ? 0.8f : 1.f);
  }
}

// clickLabel1 starts the activity's timer and GanhaSelo1 stops it, storing whole seconds in
// ww_tempoA. The same award is then made twice to separate what is overwritten from what is kept.
TEST(Lesson, AStampAwardRecordsTheActivityTimeCountsOnceAndWritesTheRecord) {
  Lesson s;
  s.start();
  s.ww().clickLabel1();
  s.seconds(3);
  s.ww().GanhaSelo1();
  EXPECT_TRUE(s.ww().ok_1);
  EXPECT_TRUE(s.m().ww_selo1);
  EXPECT_EQ(s.m().ww_tempoA, 3);
  EXPECT_EQ(s.m().ww_feitas, 1);
  EXPECT_TRUE(s.log.contains("TIMER: 3"));
  EXPECT_TRUE(s.on("Canvas/Activity1")) << "GanhaSelo1 leaves the activity on screen";
  EXPECT_TRUE(s.data_file_exists(record_name(s)));
  EXPECT_FALSE(s.on(kLooks[0][1])) << "the board's look follows at the next refresh";

  // Again: the time is overwritten, the count is not.
  s.ww().clickLabel1();
  s.seconds(5);
  s.ww().GanhaSelo1();
  EXPECT_EQ(s.m().ww_tempoA, 5);
  // ww_feitas counts distinct stamps: the second award finds ww_selo1 already true and leaves the
  // count at 1.
  EXPECT_EQ(s.m().ww_feitas, 1);
}

// The two stays have different lengths so that a leak would show: activity 2 must record 2
// seconds, not 6 + 2 = 8.
TEST(Lesson, AnActivityLeftWithoutAnAwardDoesNotLendItsTimeToTheNext) {
  Lesson s;
  s.start();
  s.ww().clickLabel1();
  s.seconds(6);
  s.ww().BacktoMenu();
  EXPECT_FALSE(s.functions().StartCount) << "leaving stops the timer";
  s.ww().clickLabel2();
  s.seconds(2);
  // Switches 7 and 8 on with 9 off are what checkBtn2B accepts, so the check below makes the
  // award.
  s.set_switch(7, true);
  s.set_switch(8, true);
  s.ww().checkBtn2B();
  EXPECT_EQ(s.m().ww_tempoB, 2);
  EXPECT_FALSE(s.functions().StartCount) << "an award stops the timer";
}

TEST(Lesson, StampTwoFromThePhotoGameIsNotCountedAndALaterAwardDoesNotCountIt) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.ww().clickLabel2();
  s.tap("Canvas/Activity2/inicio/jogar");
  s.frames(1);
  ASSERT_TRUE(s.shown("Canvas/Activity"));
  CriaImagens& g = s.game();
  // Picks every photo in turn, passing the template that template_of gives for that position, so
  // the test needs no knowledge of where the matching photos lie. The wrong picks among them must
  // not keep the right ones from finishing the game.
  for (int i = 0; i < CriaImagens::kPhotos; ++i) g.SelecionaFoto(g.template_of[static_cast<size_t>(i)], i);
  s.seconds(1.1);  // the wrong taps' stop
  s.frames(1);
  EXPECT_TRUE(s.m().ww_selo2);
  EXPECT_EQ(s.m().ww_feitas, 0) << "a known oddity: the game's stamp is not counted";
  EXPECT_EQ(s.m().ww_tempoB, 0);
  // The ordinary award now finds ww_selo2 already set, so it takes the path of a repeated award
  // and the count stays at 0.
  s.ww().aSelo2();
  EXPECT_EQ(s.m().ww_feitas, 0);
}

// Runs the exits one after another in a single lesson, so later checks rest on earlier state:
// stamp 4 from the first step is why the count is still 1 after Goto_Selos.
TEST(Lesson, WaysOutOfAnActivity) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();

  // gotoNextScreen4: the completion panel at once, with the award.
  s.ww().clickLabel4();
  s.ww().gotoNextScreen4();
  EXPECT_FALSE(s.on("Canvas/Activity4"));
  EXPECT_TRUE(s.on("Canvas/jaGanhei"));
  EXPECT_FALSE(s.on("Canvas/selos"));
  EXPECT_TRUE(s.m().ww_selo4);

  // BackToGanhei: the board without a refresh.
  s.ww().BackToGanhei();
  EXPECT_TRUE(s.on("Canvas/selos"));
  EXPECT_TRUE(s.on(kLooks[3][0])) << "still the not-earned look";
  // BacktoMenu: with one.
  s.ww().BacktoMenu();
  EXPECT_FALSE(s.on(kLooks[3][0]));
  EXPECT_TRUE(s.on(kLooks[3][1]));
  EXPECT_FALSE(s.on("Canvas/Activity2"));

  // Goto_Selos: the completion panel one frame later, no stamp.
  s.ww().clickLabel3();
  s.ww().Goto_Selos();
  EXPECT_TRUE(s.on("Canvas/Activity3"));
  s.frames(1);
  EXPECT_FALSE(s.on("Canvas/Activity3"));
  EXPECT_TRUE(s.on("Canvas/jaGanhei"));
  EXPECT_FALSE(s.m().ww_selo3);
  EXPECT_EQ(s.m().ww_feitas, 1);

  // The stamps panel, then GotoMenu writes the record and opens the menu.
  s.ww().BackMenu_Selos();
  s.frames(1);
  EXPECT_TRUE(s.on("Canvas/jaGanhei2"));
  EXPECT_TRUE(s.log.contains("<quillo>Mostrar os selos"));
  // The award of stamp 4 has already written this file. Removing it first means that finding it
  // again at the end proves the way to the menu wrote it.
  std::filesystem::remove(s.files.data_path(record_name(s)));
  s.tap("Canvas/barra_superior/home");
  // The tap only asks for the menu; the scene change needs frames to take effect before the name
  // is read.
  s.frames(2);
  EXPECT_EQ(s.scene_name(), "menu");
  EXPECT_TRUE(s.log.contains("<quillo>VOLTEI PARA O MENU PRINCIPAL"));
  EXPECT_TRUE(s.data_file_exists(record_name(s)));
}

// Activity 1 is moved on to its sentences and left there while activity 2 is opened and moved on
// too, so a single BacktoMenu has to put both panels back to their first step.
TEST(Lesson, BacktoMenuResetsTheActivityPanelsSteps) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.ww().clickLabel1();
  s.tap("Canvas/Activity1/passo_video/proximo");
  EXPECT_TRUE(s.on("Canvas/Activity1/passo_frases"));
  s.ww().clickLabel2();
  s.tap("Canvas/Activity2/inicio/teste");
  s.ww().BacktoMenu();
  EXPECT_TRUE(s.on("Canvas/Activity1/passo_video"));
  EXPECT_FALSE(s.on("Canvas/Activity1/passo_frases"));
  EXPECT_TRUE(s.on("Canvas/Activity2/inicio"));
  EXPECT_FALSE(s.on("Canvas/Activity2/teste"));
  EXPECT_TRUE(s.log.contains("Back to menu ->"));
}

// Each row names a check, the switches turned on beforehand and the expected outcome. A key has
// switches that must be on, some that must be off and some that are ignored: checkBtn2B wants 7
// and 8 on and 9 off, whatever 1 to 6 say.
TEST(Lesson, ChecksPassOnlyOnTheirKeysAndAWrongOneRaisesTheAlertForASecond) {
  struct Case {
    const char* name;
    // A pointer to a member function, so one loop can call every check on whichever lesson it has
    // just built.
    void (windowtotheworld::*check)();
    std::vector<int> on;
    bool passes;
    bool sound;
  };
  // Of the checks, the activity-3 one plays the success sound when it passes.
  const std::vector<Case> cases = {
      {"checkBtn3 all off", &windowtotheworld::checkBtn3, {}, false, false},
      {"checkBtn3 key", &windowtotheworld::checkBtn3, {1}, true, true},
      {"checkBtn3 ignores 5", &windowtotheworld::checkBtn3, {1, 5}, true, true},
      {"checkBtn3 wrong", &windowtotheworld::checkBtn3, {1, 3}, false, false},
      {"checkBtn2B all off", &windowtotheworld::checkBtn2B, {}, false, false},
      {"checkBtn2B key, ignores 1-6", &windowtotheworld::checkBtn2B, {1, 2, 3, 4, 5, 6, 7, 8}, true, false},
      {"checkBtn2B 9 on", &windowtotheworld::checkBtn2B, {7, 8, 9}, false, false},
      {"checkBtn4 all off", &windowtotheworld::checkBtn4, {}, false, false},
      {"checkBtn4 key, ignores 1-4", &windowtotheworld::checkBtn4, {1, 2, 3, 4, 6, 7, 9}, true, false},
      {"checkBtn4 5 on", &windowtotheworld::checkBtn4, {5, 6, 7, 9}, false, false},
      {"checkBtn2 always", &windowtotheworld::checkBtn2, {}, true, true},
  };
  for (const Case& c : cases) {
    // A new lesson for each row, since switches, stamps and played sounds would otherwise carry
    // over from the row before.
    Lesson s;
    s.start();
    for (int n : c.on) s.set_switch(n, true);
    (s.ww().*c.check)();
    s.frames(1);
    EXPECT_EQ(s.on("Canvas/filtro"), !c.passes) << c.name;
    EXPECT_EQ(s.view("Canvas/filtro").animator->get_integer("alerta"), c.passes ? 0 : 1) << c.name;
    EXPECT_EQ(s.log.contains("<quillo>ERROU!"), !c.passes) << c.name;
    EXPECT_EQ(s.log.contains("<quillo>Acertou!!"), c.passes) << c.name;
    // The packaged chime the document names, played through the sound service (beside the
    // interface's own sounds, which answer every check).
    std::vector<std::string> lesson_sounds;
    // rfind with position 0 matches only at the beginning, so this drops names that start with
    // "sounds/ui_" and keeps the rest.
    for (const std::string& n : s.sound.played())
      if (n.rfind("sounds/ui_", 0) != 0) lesson_sounds.push_back(n);
    // Comparing the whole list also catches a chime played twice or a different lesson sound, not
    // just a missing one.
    EXPECT_EQ(lesson_sounds, c.sound ? std::vector<std::string>{"sounds/lesson_success"} : std::vector<std::string>{})
        << c.name;
    // With the frame above, slightly more than the alert's second has passed, so both the overlay
    // and its animator value must be back to rest.
    s.seconds(1);
    EXPECT_FALSE(s.on("Canvas/filtro")) << c.name;
    EXPECT_EQ(s.view("Canvas/filtro").animator->get_integer("alerta"), 0) << c.name;
  }
}

// During the alert's second the student changes the answer and checks again, by tapping as a
// finger does: the overlay shows but takes no tap.
TEST(Lesson, AfterAWrongCheckTheStudentTriesAgainAtOnceThroughTheAlert) {
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{2048, 1536}, Vec2{720, 1280}}) {
    SCOPED_TRACE(screen.x);
    Lesson s(screen);
    s.start();
    // Switch 9 must be off for this check, so having it on makes the first attempt wrong and
    // raises the alert.
    s.run("tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/teste\n"
          "tap Myswitch9\ntap Canvas/Activity2/teste/conferir");
    ASSERT_TRUE(s.shown("Canvas/filtro"));
    // There is no wait between the scripts, so these taps fall within the alert. Tapping 9 again
    // turns it off, and 7 and 8 complete the key.
    EXPECT_NO_THROW(s.run("tap Myswitch9\ntap Myswitch7\ntap Myswitch8\ntap Canvas/Activity2/teste/conferir"));
    EXPECT_TRUE(s.m().ww_selo2) << "passed while the alert still showed";
  }
}

// The pause button hides itself two seconds into the activity-1 clip; a tap on the picture
// still pauses it, and the play button takes it on again.
TEST(Lesson, TheActivityClipCanBePausedOnceItsPauseButtonHasHidden) {
  Lesson s;
  s.start();
  // The wait of 3 seconds goes past the 2 after which the pause button hides.
  s.run("tap Canvas/videoObj/pular\ntap Canvas/selos/selo1_falta\ntap Canvas/Activity1/passo_video/play\nwait 3");
  auto* player = dynamic_cast<StreamVideo*>(s.scene().find_component("act1_player"));
  ASSERT_TRUE(player && player->videoPlayer);
  // Together with the next line this sets the scene: unless the clip is running with its pause
  // button hidden, the tap on the picture would prove nothing.
  ASSERT_TRUE(player->videoPlayer->playing());
  ASSERT_FALSE(s.shown("Canvas/Activity1/passo_video/pause"));
  EXPECT_NO_THROW(s.tap("Canvas/Activity1/passo_video/tela"));
  EXPECT_FALSE(player->videoPlayer->playing());
  EXPECT_TRUE(s.shown("Canvas/Activity1/passo_video/play"));
  s.tap("Canvas/Activity1/passo_video/play");
  EXPECT_TRUE(player->videoPlayer->playing());
}

// Activity 1's check clears its own sentences and leaves activity 3's answers as they were.
TEST(Lesson, PassingActivityOneClearsItsOwnSwitchesOnly) {
  Lesson s;
  s.start();
  // Leaves switch 1 of activity 3 on, returns to the board and goes on to the sentences of
  // activity 1, so both activities have something that could be cleared.
  s.run("tap Canvas/videoObj/pular\ntap Canvas/selos/selo3_falta\ntap Myswitch1\n"
        "tap Canvas/Activity3/voltar\ntap Canvas/selos/selo1_falta\ntap Canvas/Activity1/passo_video/proximo");
  View* row = s.scene().find("Canvas/Activity1/passo_frases/frases");
  ASSERT_NE(row, nullptr);
  std::vector<std::string> own;
  // The second child of each row is its switch. Names are copied out of the scene, so the test
  // follows however many sentences the document has.
  for (const auto& line : row->children()) own.push_back(line->child(1)->name);
  auto on = [&](const std::string& n) { return s.scene().find_by_name(n)->child(1)->active(); };
  for (const std::string& n : own) s.tap(n);
  // Confirms that each switch really went on; otherwise finding them off after the check would
  // pass without anything having been cleared.
  for (const std::string& n : own) ASSERT_TRUE(on(n)) << n;
  s.tap("Canvas/Activity1/passo_frases/conferir");
  for (const std::string& n : own) EXPECT_FALSE(on(n)) << n;
  EXPECT_TRUE(s.ww().switch_on(1)) << "activity 3's answer stays";
}

// Relative luminance and contrast ratio of two colours (sRGB).
double luminance(Color c) {
  // Turns an sRGB byte into linear light, since the weighted sum is valid only for linear values.
  // Very dark values use the straight part of the curve, the others the power part.
  auto lin = [](uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
// The order of the arguments does not matter, as the lighter one always goes on top. The result
// runs from 1 for equal luminance to 1.05 / 0.05 = 21 for black on white; the added 0.05 also
// keeps the divisor above zero.
double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What lies behind a text: every plain fill drawn before it under its middle, blended in drawing
// order (the text's own panels counted as shown, whatever their state now).
Color behind(const Scene& scene, const View& text) {
  const Vec2 at = text.screen_position();
  // Starts from opaque white, so a text with no fill beneath it is measured against white.
  double r = 255, g = 255, b = 255;
  bool done = false;
  // True for the text itself and each of its ancestors, which the walk enters even when they are
  // inactive.
  auto on_path = [&](const View& x) {
    for (const View* p = &text; p; p = p->parent())
      if (p == &x) return true;
    return false;
  };
  // A std::function because the lambda calls itself by name. It goes parent first, then children
  // in order, and stops at the text, so fills drawn later are left out.
  std::function<void(const View&)> walk = [&](const View& x) {
    if (done) return;
    const bool own = on_path(x);
    if (!own && !x.active()) return;
    const ImageFacet* im = x.image ? &*x.image : nullptr;
    // Pictures, emoji and live images are passed over, as they have no single colour to blend;
    // their children are still visited.
    if (im && im->emoji.empty() && im->picture.empty() && !im->pixels && !im->live && x.contains_screen_point(at)) {
      // Ordinary blending over what is there so far. Black with alpha 128 over white gives 255 *
      // (1 - 128 / 255) = 127 in each channel.
      const double a = im->color.a / 255.0;
      r = r * (1 - a) + im->color.r * a;
      g = g * (1 - a) + im->color.g * a;
      b = b * (1 - a) + im->color.b * a;
    }
    // Tested after the blending, so a fill on the text's own view counts as part of its
    // background.
    if (&x == &text) {
      done = true;
      return;
    }
    for (const auto& c : x.children()) walk(*c);
  };
  for (const auto& root : scene.roots()) walk(*root);
  // Each blend lies between two values in 0 to 255, so the rounded results fit a byte.
  return {static_cast<uint8_t>(std::lround(r)), static_cast<uint8_t>(std::lround(g)), static_cast<uint8_t>(std::lround(b)), 255};
}

TEST(Lesson, EveryTextStandsOutFromWhatLiesBehindIt) {
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{2048, 1536}}) {
    Lesson s(screen);
    s.start();
    // A found photo in the hunt, so its mask is on the strip too.
    s.run("tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/jogar");
    CriaImagens& g = s.game();
    // Looks up where template 2 was placed instead of assuming a position, and picks it so that
    // the photo counts as found.
    for (int i = 0; i < CriaImagens::kPhotos; ++i)
      if (g.template_of[static_cast<size_t>(i)] == 2) g.SelecionaFoto(2, i);
    s.seconds(0.5);
    // Gathers the path and ratio of each failing text, so one run lists them all instead of
    // stopping at the first.
    std::string weak;
    // Does not look at whether a view is active, so texts on panels that are hidden at this moment
    // are measured too.
    std::function<void(const View&)> walk = [&](const View& v) {
      if (v.text && !v.text->text.empty()) {
        const double c = contrast(v.text->color, behind(s.scene(), v));
        // The ratio is cut, not rounded, to four characters: 3.987654 is reported as "3.98 : 1".
        if (c < 4.5) weak += v.path() + " " + std::to_string(c).substr(0, 4) + " : 1\n";
      }
      for (const auto& c : v.children()) walk(*c);
    };
    for (const auto& root : s.scene().roots()) walk(*root);
    EXPECT_EQ(weak, "") << screen.x;
  }
}

TEST(Lesson, SwitchesFlipOnlyTheirOnMarkAndTheFreeChecksAlwaysPass) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.ww().clickLabel3();
  View* sw = s.scene().find_by_name("Myswitch3");
  // Child 1 is the on mark and child 0 the off look. The direct call turns the mark on and the tap
  // below turns it off again, which shows that both reach the same toggle.
  s.ww().Change_Switch(3);
  EXPECT_TRUE(sw->child(1)->active());
  EXPECT_TRUE(sw->child(0)->active()) << "the off look is not touched";
  s.tap("Canvas/Activity3/lista_textos/linha_Myswitch3/Myswitch3");
  EXPECT_FALSE(sw->child(1)->active()) << "the document binds the switch to its toggle";

  s.ww().checkBtn2();
  EXPECT_TRUE(s.m().ww_selo3);
  EXPECT_TRUE(s.on("Canvas/Activity3B/selo_ok"));
  EXPECT_TRUE(s.on("Canvas/Activity3B/sucesso"));
  s.ww().checkBtn();
  EXPECT_TRUE(s.m().ww_selo1);
  s.frames(1);
  EXPECT_TRUE(s.on("Canvas/jaGanhei"));
  // One from checkBtn2 for stamp 3 and one from checkBtn for stamp 1, both given without a correct
  // answer being set.
  EXPECT_EQ(s.m().ww_feitas, 2);
}

// Each step is tapped twice, "b" and then "a", and the colours and the log must both show that "b"
// was the choice taken.
TEST(Lesson, TheQuizTakesFiveStepsOneChoiceAtATimeAndEndsWithStampFour) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.tap("Canvas/selos/selo4_falta");
  ASSERT_EQ(s.ww().Respostas.size(), 5u) << "the document's list has an entry for every step";
  for (int step = 0; step < 5; ++step) {
    const std::string screen = "Canvas/Activity4/passo" + std::to_string(step);
    ASSERT_TRUE(s.on(screen)) << step;
    // A double tap: the second is ignored while the first moves on.
    s.tap(screen + "/q" + std::to_string(step) + "_b");
    s.tap(screen + "/q" + std::to_string(step) + "_a");
    EXPECT_TRUE(s.on(screen + "/marcador"));
    EXPECT_EQ(s.view(screen + "/q" + std::to_string(step) + "_b").child(0)->text->color, (Color{255, 255, 0, 255}));
    EXPECT_EQ(s.view(screen + "/q" + std::to_string(step) + "_a").child(0)->text->color, (Color{255, 255, 255, 255}));
    // A choice holds its step for about two seconds before the quiz moves on; the extra frame lets
    // the next panel, or the completion card, appear.
    s.seconds(2);
    s.frames(1);
  }
  // vez counts from 0 and stays on the last step when the quiz ends, so it is 4 and not 5.
  EXPECT_EQ(s.ww().vez, 4);
  EXPECT_TRUE(s.m().ww_selo4);
  EXPECT_EQ(s.m().ww_feitas, 1) << "stamp 4 awarded once";
  EXPECT_TRUE(s.on("Canvas/jaGanhei"));
  EXPECT_FALSE(s.on("Canvas/Activity4"));
  // Only the first tap of each step counts: "b", which is right on steps 1 and 3.
  EXPECT_EQ(std::count(s.log.lines().begin(), s.log.lines().end(), "CERTO!"), 2);
  EXPECT_EQ(std::count(s.log.lines().begin(), s.log.lines().end(), "Errado!"), 3);

  // Taken again from the board: it starts at its first step, the choices unmarked.
  s.ww().BacktoMenu();
  // The stamp is now earned and BacktoMenu has refreshed the board, so the way in is the earned
  // look rather than the one tapped at first.
  s.tap("Canvas/selos/selo4_ganho");
  EXPECT_EQ(s.ww().vez, 0);
  EXPECT_TRUE(s.on("Canvas/Activity4/passo0"));
  EXPECT_EQ(s.view("Canvas/Activity4/passo0/q0_b").child(0)->text->color, (Color{255, 255, 255, 255}));
}

TEST(Lesson, AQuizStepWithoutAnAnswerEntryIsWrongAndStillEndsTheQuiz) {
  Lesson s;
  s.start();
  // Four entries for five steps: with vez at 4 there is no entry to compare with, so the choice
  // must count as wrong without reading past the list.
  s.ww().Respostas = {"The Hollywood Sign, California", "Times Square, New York", "Grand Canyon, Arizona",
                      "Walt Disney World, Florida"};
  s.ww().clickLabel4();
  s.ww().vez = 4;
  s.ww().ClickAnswer("q4_a");
  EXPECT_TRUE(s.log.contains("Errado!"));
  EXPECT_FALSE(s.log.contains("CERTO!"));
  s.seconds(2.1);
  EXPECT_TRUE(s.m().ww_selo4);
}

// Uses the fill-in handlers, which keep their place in vez_id, apart from the vez of the tapped
// quiz. On step 0 a choice shows the chosen mark but leaves the button's label as it was.
TEST(Lesson, FillInStepsWriteTheChoiceOnStepsOneToThreeAndTheFifthStepEndsTheActivity) {
  Lesson s;
  s.start();
  s.ww().clickLabel4();
  EXPECT_EQ(s.ww().vez_id, 0);
  s.ww().PreencheResposta("Times Square");
  EXPECT_TRUE(s.on("Canvas/Activity4/escolhida"));
  EXPECT_EQ(s.text_of("Canvas/Activity4/passo0/q0_a/label"), "The Hollywood Sign, California");
  // Four advances lead from step 0 to step 4, with the panel of the step before switched off.
  for (int k = 0; k < 4; ++k) s.ww().AvancaCENA();
  EXPECT_TRUE(s.on("Canvas/Activity4/passo4"));
  EXPECT_FALSE(s.on("Canvas/Activity4/passo3"));
  // Set by hand, so the write to the label of step 2 is tested without walking back through the
  // panels.
  s.ww().vez_id = 2;
  s.ww().PreencheResposta("Niagara Falls");
  EXPECT_EQ(s.text_of("Canvas/Activity4/passo2/q2_a/label"), "Niagara Falls");
  s.ww().vez_id = 4;
  // Advancing from step 4 goes past the last step: vez_id becomes 5, and stamp 4 and the
  // completion card follow.
  s.ww().AvancaCENA();
  EXPECT_EQ(s.ww().vez_id, 5);
  EXPECT_TRUE(s.m().ww_selo4);
  EXPECT_TRUE(s.on("Canvas/jaGanhei"));
}

TEST(Lesson, LinksOpenOnlyWebAddressesFromTheSettings) {
  Lesson s;
  const std::string dir = s.data.path();
  // The raw string needs its own delimiter because the text contains a closing bracket followed by
  // a quote, which would end a plain one. The stream is a temporary, so the file is closed at the
  // end of the statement, before it is loaded.
  std::ofstream(dir + "/settings.json") << R"json({ "lesson_links": { "OpenLink1": "https://example.org/canyon",
      "OpenLink2": "javascript:alert(1)", "OpenLink3": "file:///etc/passwd", "Nope": "https://x.test",
      "aVideoRedirect": 7 } })json";
  // Loading must succeed in spite of the bad entries: an unknown name and a value that is not text
  // are each logged, and the others still apply.
  ASSERT_TRUE(s.settings.load_file(dir + "/settings.json", &s.log));
  EXPECT_TRUE(s.log.contains("unknown lesson link \"Nope\""));
  EXPECT_TRUE(s.log.contains("lesson link \"aVideoRedirect\" must be a text"));
  s.start();
  s.ww().OpenLink1();
  s.ww().OpenLink2();
  s.ww().OpenLink3();
  s.ww().OpenLink_t2();
  s.ww().GOTOLINK_Act3();
  s.ww().aVideoRedirect();
  // Six links are asked for and two refused, the javascript and the file address, which leaves
  // four. aVideoRedirect is among them because its number was rejected and its default stands.
  ASSERT_EQ(s.browser.urls.size(), 4u);
  EXPECT_EQ(s.browser.urls[0], "https://example.org/canyon");
  EXPECT_TRUE(s.log.contains("CLICKED LINK NOVO"));
  EXPECT_TRUE(s.log.contains("Abre link..."));
  EXPECT_TRUE(s.log.contains("the link of OpenLink2 is not an http(s) address"));
  // Every default is a web page.
  Settings defaults;
  for (const char* op : kLessonLinkOps) EXPECT_TRUE(is_web_link(lesson_link(defaults, op))) << op;
  // The scheme alone is not enough: an address with nothing after it or with a space in it is
  // refused, while the case of the scheme does not matter.
  EXPECT_FALSE(is_web_link("http://"));
  EXPECT_FALSE(is_web_link("https://a b"));
  EXPECT_TRUE(is_web_link("HTTPS://example.org"));
}

// A view without a text part reads as empty, so a comparison fails with a message instead of
// dereferencing nothing.
std::string text_at(Lesson& s, const std::string& path) { return s.view(path).text ? s.view(path).text->text : ""; }

TEST(Lesson, AQuizChoiceShowsRightOrWrongAndTheQuizEndsWithItsScore) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.tap("Canvas/selos/selo4_falta");
  // Copied before any tap, as the colour that wrong buttons must keep and that all must return to
  // when the quiz is taken again.
  const Color brand = s.view("Canvas/Activity4/passo0/q0_a").image->color;
  EXPECT_EQ(text_at(s, "Canvas/Activity4/progresso"), "Pergunta 1 de 5\nQuestion 1 of 5");
  // Steps 0 and 2 answered right ("a"), 1, 3 and 4 wrong: three wrong, two right.
  const char* picks[5] = {"a", "a", "a", "a", "b"};
  const bool right[5] = {true, false, true, false, false};
  for (int step = 0; step < 5; ++step) {
    const std::string screen = "Canvas/Activity4/passo" + std::to_string(step);
    const std::string q = screen + "/q" + std::to_string(step) + "_";
    s.tap(q + picks[step]);
    const std::string verdict = text_at(s, screen + "/marcador/t");
    const std::string answer = s.ww().Respostas[static_cast<size_t>(step)];
    if (right[step]) EXPECT_EQ(verdict, "✅ Certo! · Right!") << step;
    else EXPECT_EQ(verdict, "A resposta certa · The right answer:\n" + answer) << step;
    // The right answer's button is green, the other keeps its colour; the chosen label is yellow.
    for (const char* c : {"a", "b"}) {
      View& b = s.view(q + c);
      // Recognised by its label rather than its letter, so the green button is checked even when
      // the student chose the other one.
      const bool is_answer = b.child(0)->text->text == answer;
      EXPECT_EQ(b.image->color, is_answer ? (Color{0x1E, 0x7D, 0x46, 255}) : brand) << step << c;
    }
    EXPECT_EQ(s.view(q + picks[step]).child(0)->text->color, (Color{255, 255, 0, 255}));
    // Read before time passes: the verdict is already on screen while the quiz is still on the
    // same step.
    EXPECT_EQ(s.ww().vez, step) << "the verdict does not hurry the step";
    s.seconds(2);
    s.frames(1);
    // The last step has no successor. The numbers shown count from 1, so after step 0 the text
    // says 2 of 5.
    if (step < 4) {
      EXPECT_EQ(text_at(s, "Canvas/Activity4/progresso"),
                "Pergunta " + std::to_string(step + 2) + " de 5\nQuestion " + std::to_string(step + 2) + " of 5");
    }
  }
  EXPECT_EQ(std::count(s.log.lines().begin(), s.log.lines().end(), "CERTO!"), 2);
  EXPECT_EQ(std::count(s.log.lines().begin(), s.log.lines().end(), "Errado!"), 3);
  EXPECT_TRUE(s.m().ww_selo4) << "the stamp is the quiz's whatever the score";
  ASSERT_TRUE(s.on("Canvas/jaGanhei"));
  EXPECT_TRUE(s.on("Canvas/jaGanhei/cartao/placar"));
  EXPECT_EQ(text_at(s, "Canvas/jaGanhei/cartao/placar"), "⭐ 2 de 5 · 2 of 5");
  EXPECT_NE(text_at(s, "Canvas/jaGanhei/cartao/texto").find("Atividade 4: Quiz dos lugares e ganhou o carimbo 4"),
            std::string::npos);

  // Taken again: the colours and the score start afresh.
  s.tap("Canvas/jaGanhei/cartao/quadro");
  s.tap("Canvas/selos/selo4_ganho");
  EXPECT_EQ(s.view("Canvas/Activity4/passo0/q0_a").image->color, brand);
  EXPECT_EQ(s.ww().quiz_right(), 0);
  EXPECT_EQ(text_at(s, "Canvas/Activity4/progresso"), "Pergunta 1 de 5\nQuestion 1 of 5");
}

TEST(Lesson, TheCompletionCardNamesTheActivityAndItsStamp) {
  Lesson s;
  s.start();
  s.ww().SkipVideo();
  s.tap("Canvas/selos/selo1_falta");
  s.ww().checkBtn();
  s.frames(1);
  ASSERT_TRUE(s.on("Canvas/jaGanhei"));
  EXPECT_EQ(text_at(s, "Canvas/jaGanhei/cartao/texto"),
            "Você terminou a Atividade 1: Nova York e ganhou o carimbo 1!\n"
            "You finished Activity 1: New York and earned stamp 1!");
  EXPECT_FALSE(s.on("Canvas/jaGanhei/cartao/placar")) << "only the quiz has a score";
  // An activity left through the card without a stamp is not told it earned one.
  s.tap("Canvas/jaGanhei/cartao/quadro");
  s.tap("Canvas/selos/selo3_falta");
  s.ww().Goto_Selos();
  s.frames(1);
  // Goto_Selos shows the same card without awarding anything, so the word for stamp must be
  // missing from the text.
  EXPECT_EQ(text_at(s, "Canvas/jaGanhei/cartao/texto").find("carimbo"), std::string::npos);
}

TEST(Lesson, MyStampsSaysHowManyAndKindlyWhenThereAreNone) {
  struct Case {
    int earned;
    const char* starts;
  };
  for (const Case c : {Case{0, "Você ainda não tem carimbos."}, Case{2, "Você tem 2 de 4 carimbos."},
                       Case{4, "Os 4 carimbos são seus"}}) {
    Lesson s;
    // Pointers into the model let the loop set the first few stamps by number: with 2 earned,
    // stamps 1 and 2 become true before start reads them.
    bool* flags[4] = {&s.m().ww_selo1, &s.m().ww_selo2, &s.m().ww_selo3, &s.m().ww_selo4};
    for (int k = 0; k < c.earned; ++k) *flags[k] = true;
    s.start();
    s.ww().SkipVideo();
    s.tap("Canvas/selos/btn_meus_selos");
    s.frames(1);
    ASSERT_TRUE(s.on("Canvas/jaGanhei2"));
    const std::string words = text_at(s, "Canvas/jaGanhei2/cartao/texto");
    // Tests for a prefix: rfind gives 0 when the text begins with the words, and npos otherwise.
    EXPECT_EQ(words.rfind(c.starts, 0), 0u) << words;
    EXPECT_NE(words.find('\n'), std::string::npos) << "Portuguese, then English";
  }
}

}  // namespace
}  // namespace quillo::testing
