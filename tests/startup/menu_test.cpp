// The main menu: tablet layout from the screen size, the attention cycle, the area controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "startup/menu.h"
#include "startup/menu_progress.h"
#include "state/progress_notes.h"
#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "state/record_files.h"
#include "startup/screen_fixture.h"

namespace quillo {
namespace {

using testing::ScreenFixture;

const char* const kTiles[] = {"Canvas/grid/btn1", "Canvas/grid/btn2", "Canvas/grid/btn3", "Canvas/grid/btn4"};

struct LayoutCase {
  const char* name;
  Vec2 screen;
  bool tablet;
  // Expected moves in screen pixels: sideways (btn1, btn3 right; btn2, btn4 left), up for the
  // top and the bottom row, and the captions' shift outwards.
  float side, up_top, up_bottom, caption;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MenuLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MenuLayout, MovesAndScalesTheTilesFromWhereTheDocumentPutThem) {
  const LayoutCase& c = GetParam();
  ScreenFixture f(c.screen);
  f.open("menu");  // views are built; Start has not run yet
  Vec2 before[4];
  Vec2 caption_local[4];
  for (int k = 0; k < 4; ++k) {
    before[k] = f.view(kTiles[k]).screen_position();
    caption_local[k] = f.view(kTiles[k]).child(0)->position;
  }
  f.frames(1);

  const float sx[4] = {c.side, -c.side, c.side, -c.side};
  const float sy[4] = {c.up_top, c.up_top, c.up_bottom, c.up_bottom};
  const float cx[4] = {-c.caption, c.caption, -c.caption, c.caption};
  const float s = c.tablet ? 0.69f : 1.f;
  const float canvas = f.scene().canvas_scale();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kTiles[k]);
    View& tile = f.view(kTiles[k]);
    View& caption = *tile.child(0);
    const Vec2 now = tile.screen_position();
    EXPECT_NEAR(now.x - before[k].x, sx[k], 0.01);
    EXPECT_NEAR(now.y - before[k].y, sy[k], 0.01);
    EXPECT_EQ(tile.scale, (Vec3{s, s, s}));
    EXPECT_EQ(caption.scale, (Vec3{0.8f, 0.8f, 0.8f}));
    // The caption sits where it was in its shrunken tile, then shifted by whole pixels.
    const Vec2 offset = caption.screen_position() - now;
    EXPECT_NEAR(offset.x, caption_local[k].x * canvas * s + cx[k], 0.01);
    EXPECT_NEAR(offset.y, caption_local[k].y * canvas * s, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MenuLayout,
    ::testing::Values(LayoutCase{"phone_1080x1920", {1080, 1920}, false, 0, 0, 0, 0},
                      LayoutCase{"phone_1440x2560", {1440, 2560}, false, 0, 0, 0, 0},
                      // 153 + 19, 136, 512 - 45, 102
                      LayoutCase{"tablet_1536x2048", {1536, 2048}, true, 172, 136, 467, 102},
                      // 102 + 12, 51, 192 - 17, 68
                      LayoutCase{"tablet_1024x768", {1024, 768}, true, 114, 51, 175, 68},
                      // 76 + 9, 68, 256 - 22, 51
                      LayoutCase{"tablet_768x1024", {768, 1024}, true, 85, 68, 234, 51}),
    [](const auto& i) { return std::string(i.param.name); });

// The document is laid out for both variants: after the component's moves the tiles stay on the
// screen, apart, and each caption sits centred inside its tile.
class MenuLook : public ::testing::TestWithParam<Vec2> {};

TEST_P(MenuLook, TilesStayOnScreenApartWithTheirCaptionsInside) {
  ScreenFixture f(GetParam());
  f.open("menu");
  f.frames(1);
  const Vec2 screen = GetParam();
  Rect tiles[4];
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kTiles[k]);
    View& tile = f.view(kTiles[k]);
    const Rect t = tiles[k] = tile.screen_bounds();
    EXPECT_GE(t.x, 0);
    EXPECT_LE(t.x + t.w, screen.x);
    EXPECT_GE(t.y, 0);
    EXPECT_LE(t.y + t.h, screen.y - 220 * f.scene().canvas_scale());  // below the top bar
    const Rect c = tile.child(0)->screen_bounds();
    EXPECT_GE(c.x, t.x);
    EXPECT_LE(c.x + c.w, t.x + t.w);
    EXPECT_NEAR(c.x + c.w / 2, t.x + t.w / 2, 2.0);
  }
  auto apart = [](const Rect& a, const Rect& b) {
    return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
  };
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_TRUE(apart(tiles[a], tiles[b])) << kTiles[a] << " and " << kTiles[b];
}

// Tablets are held upright like phones; the component's pixel moves are measured for 3:4 screens.
INSTANTIATE_TEST_SUITE_P(Screens, MenuLook,
                         ::testing::Values(Vec2{1080, 1920}, Vec2{720, 1280}, Vec2{1536, 2048}, Vec2{768, 1024},
                                           Vec2{1024, 1366}, Vec2{1668, 2224}, Vec2{2048, 2732}),
                         [](const auto& i) {
                           return std::to_string(static_cast<int>(i.param.x)) + "x" +
                                  std::to_string(static_cast<int>(i.param.y));
                         });

TEST(Menu, ReportsTheVisitAndLogsTheFirstCategoryClicks) {
  ScreenFixture f;
  (*DataModel::instance().mv_clicks)[0] = 5;
  f.open("menu");
  f.frames(1);
  EXPECT_TRUE(f.log.has("###### MENU ->5"));
  EXPECT_EQ(f.event_names(), (std::vector<std::string>{"MenuAcessado"}));

  // A record loaded with an empty click list must not stop the menu.
  ScreenFixture g;
  DataModel::instance().mv_clicks->clear();
  g.open("menu");
  g.frames(1);
  EXPECT_TRUE(g.log.contains("###### MENU ->"));
  EXPECT_EQ(g.analytics.count("MenuAcessado"), 1u);
}

int go(ScreenFixture& f, int tile) {
  const View& v = f.view(kTiles[tile - 1]);
  return v.animator ? v.animator->get_integer("go") : 0;
}

TEST(MenuAttention, ALongFirstFrameLightsTheFirstTileAtOnce) {
  ScreenFixture f;
  f.open("menu");
  f.frames(1, 3.5f);
  const menu& m = f.component<menu>();
  EXPECT_EQ(go(f, 1), 1);
  EXPECT_EQ(m.countdown, 0.f);  // the half second beyond 3 is dropped
  EXPECT_EQ(m.i, 2);
  EXPECT_EQ(go(f, 2) + go(f, 3) + go(f, 4), 0);
}

TEST(MenuAttention, TilesTakeTurnsInTheirOrderEachForSixSeconds) {
  ScreenFixture f;
  f.open("menu");
  constexpr float dt = 0.5f;
  std::vector<int> lit;            // tiles in the order they light up
  std::vector<int> lit_frame;      // frame each lit up
  std::vector<int> on_frames(5);   // frames a lighting lasted, per tile (last one)
  int was[5] = {0, 0, 0, 0, 0};
  int since[5] = {0, 0, 0, 0, 0};
  for (int frame = 1; frame <= 60; ++frame) {
    f.frames(1, dt);
    int on = 0;
    for (int t = 1; t <= 4; ++t) {
      const int now = go(f, t);
      on += now;
      if (now && !was[t]) {
        lit.push_back(t);
        lit_frame.push_back(frame);
        since[t] = frame;
      }
      if (!now && was[t]) on_frames[static_cast<size_t>(t)] = frame - since[t];
      was[t] = now;
    }
    EXPECT_LE(on, 2) << "frame " << frame;
  }
  ASSERT_GE(lit.size(), 6u);
  EXPECT_EQ(std::vector<int>(lit.begin(), lit.begin() + 6), (std::vector<int>{1, 4, 2, 3, 1, 4}));
  // 3 seconds are not enough: the count must go above 3, which with half-second frames is 3.5.
  EXPECT_EQ(lit_frame[0], 7);
  EXPECT_EQ(lit_frame[1] - lit_frame[0], 7);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(on_frames[static_cast<size_t>(t)], 12) << "tile " << t;  // 6 s
}

struct AreaCase {
  const char* control;
  const char* event;
  const char* scene;
  bool hides_loading_after_2s;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.event; }

class MenuAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(MenuAreas, ATapReportsTheAreaOnceAndOpensIt) {
  const AreaCase& c = GetParam();
  ScreenFixture f;
  f.open("menu");
  f.frames(1);
  f.run(std::string("tap ") + c.control);
  EXPECT_EQ(f.scene_name(), c.scene);
  EXPECT_EQ(f.event_names(), (std::vector<std::string>{"MenuAcessado", c.event}));
}

TEST_P(MenuAreas, LoadingShowsUntilTheSceneChangesOrTwoSecondsForCheckpointsAndSettings) {
  const AreaCase& c = GetParam();
  // Only the menu is real here, so every area is a stand-in that can be made to fail.
  ScreenFixture f({1080, 1920}, {"menu"});
  f.break_stand_in(c.scene);
  f.open("menu");
  f.frames(1);
  f.run(std::string("tap ") + c.control);
  ASSERT_EQ(f.scene_name(), "menu");
  EXPECT_TRUE(f.shown("Canvas/loading"));
  f.frames(118);  // just under 2 s after the tap
  EXPECT_TRUE(f.shown("Canvas/loading"));
  f.frames(2);
  EXPECT_EQ(f.shown("Canvas/loading"), !c.hides_loading_after_2s);
  EXPECT_EQ(f.analytics.count(c.event), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, MenuAreas,
    ::testing::Values(AreaCase{"Canvas/grid/btn1", "GoMyVocabulary", "myvocabulary", false},
                      AreaCase{"Canvas/grid/btn2", "GoWindowToTheWorld", "windowtotheworld", false},
                      AreaCase{"Canvas/grid/btn3", "GoAR", "AR-menu", false},
                      AreaCase{"Canvas/grid/btn4", "GoCheckPoints", "checkpoints", true},
                      AreaCase{"Canvas/barra_superior/btn_settings", "GoSettings", "settings", true}),
    [](const auto& i) { return std::string(i.param.event); });

TEST(Menu, BackKeyReturnsToTheUserPicker) {
  ScreenFixture f;
  f.open("menu");
  f.frames(1);
  f.run("back");
  EXPECT_EQ(f.scene_name(), "select_users");
}

}  // namespace
}  // namespace quillo

// ---- What the menu says besides its tiles: the child's name and each area's progress.

namespace quillo {
namespace {

std::vector<uint8_t> record_bytes(const std::string& name) {
  std::ifstream in(std::string(QUILLO_TEST_DATA) + "/records/" + name + ".dat", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The app state as the user picker leaves it after reading a record file of the .NET runtime.
void load_record(const std::string& name) {
  const auto bytes = record_bytes(name);
  const auto r = read_record(bytes);
  ASSERT_TRUE(r) << name;
  to_app_state(r.value(), DataModel::instance());
}

TEST(MenuProgressTiles, ShowEachAreasProgressFromTheRecordAndTheNotes) {
  {
    // Three stamps, both AR activities, three categories with time (the record's count says 2); no notes yet.
    ScreenFixture f;
    load_record("null_ids_progress");
    f.open("menu");
    f.frames(1);
    EXPECT_EQ(f.text_of("Canvas/grid/btn2/progresso/label"), "⭐ 3 de 4 carimbos\n3 of 4 stamps");
    EXPECT_EQ(f.text_of("Canvas/grid/btn3/progresso/label"), "🎯 2 de 2 atividades\n2 of 2 activities");
    EXPECT_EQ(f.text_of("Canvas/grid/btn1/progresso/label"), "0 palavras · 3 categorias\n0 words · 3 categories");
    EXPECT_EQ(f.text_of("Canvas/grid/btn4/progresso/label"), "0 abertos\n0 opened");
    // "NULL" ids are no name: the greeting stays as written.
    EXPECT_EQ(f.text_of("Canvas/saudacao/pt"), "Olá! O que vamos aprender hoje?");
  }
  {
    // Three own words in the record; the notes add a category opened and a checkpoint page.
    ScreenFixture f;
    load_record("vocab_items");
    DataModel& m = DataModel::instance();
    std::vector<std::string> lines;
    auto log = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(note_category_opened(f.files, user_id(m), 3, log));  // also timed in the record
    ASSERT_TRUE(note_category_opened(f.files, user_id(m), 5, log));
    ASSERT_TRUE(note_category_opened(f.files, user_id(m), 5, log));  // once is enough
    ASSERT_TRUE(note_checkpoint_opened(f.files, user_id(m), "/activity/checkpoint-1-14/", log));
    f.open("menu");
    f.frames(1);
    // The record has time for category 3 only; the notes add category 5.
    EXPECT_EQ(f.text_of("Canvas/grid/btn1/progresso/label"), "3 palavras · 2 categorias\n3 words · 2 categories");
    EXPECT_EQ(f.text_of("Canvas/grid/btn4/progresso/label"), "1 aberto\n1 opened");
    EXPECT_TRUE(lines.empty());
  }
}

TEST(MenuProgressTiles, ADamagedNotesFileOrItemListCountsAsNothingAndIsLogged) {
  ScreenFixture f;
  DataModel& m = DataModel::instance();
  m.email = std::string("ana.souza@quillo.test");
  m.PlayerCards_Array = std::string("{\"Items\": [ {\"id\": 1,");
  f.put_data_file(progress_notes_file(m.email), "{\"categories\": [1, 2");
  f.open("menu");
  f.frames(1);
  EXPECT_EQ(f.text_of("Canvas/grid/btn1/progresso/label"), "0 palavras · 0 categorias\n0 words · 0 categories");
  EXPECT_TRUE(f.log.contains("progress notes: "));
  EXPECT_TRUE(f.log.contains("the own word list is not readable"));
  // A damaged file is replaced by the next note, not added to.
  ASSERT_TRUE(note_category_opened(f.files, m.email, 5, [](const std::string&) {}));
  EXPECT_EQ(read_progress_notes(f.files, m.email, [](const std::string&) {}).categories, (std::set<int>{5}));
}

TEST(MenuGreeting, CallsTheChildByTheFirstName) {
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {{"ana.souza@quillo.test", "Ana"}, {"bruno", "Bruno"}, {"Maria Eduarda Albuquerque", "Maria"},
               {"júlia_m@quillo.test", "Júlia"}, {"20231234", ""}, {"NULL", ""}, {"", ""}, {"@quillo.test", ""},
               {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWW"}};
  for (const Case& c : cases) EXPECT_EQ(first_name_of(c.id), c.name) << c.id;

  ScreenFixture f;
  DataModel::instance().email = std::string("bruno.lima@quillo.test");
  f.open("menu");
  f.frames(1);
  EXPECT_EQ(f.text_of("Canvas/saudacao/pt"), "Olá, Bruno! O que vamos aprender hoje?");
  EXPECT_EQ(f.text_of("Canvas/saudacao/en"), "Hi, Bruno! What shall we learn today?");
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// At every shape the tiles keep 24 units from the screen's edges and 32 from each other, the owl
// badge touches none of them, and a wide screen's tiles spread over its width.
class MenuMargins : public ::testing::TestWithParam<Vec2> {};

TEST_P(MenuMargins, TilesKeepTheirMarginsAndTheBadgeStaysClear) {
  const Vec2 screen = GetParam();
  ScreenFixture f(screen);
  f.open("menu");
  f.frames(1);
  const float unit = f.scene().canvas_scale();  // pixels per layout unit
  Rect tiles[4];
  float left = screen.x, right = 0;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kTiles[k]);
    const Rect t = tiles[k] = f.view(kTiles[k]).screen_bounds();
    EXPECT_GE(t.x, 24 * unit);
    EXPECT_LE(t.x + t.w, screen.x - 24 * unit);
    EXPECT_GE(t.y, 24 * unit);
    left = std::min(left, t.x);
    right = std::max(right, t.x + t.w);
  }
  auto gap = [](const Rect& a, const Rect& b) {
    const float gx = std::max(b.x - (a.x + a.w), a.x - (b.x + b.w));
    const float gy = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
    return std::max(gx, gy);
  };
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_GE(gap(tiles[a], tiles[b]), 32 * unit - 1) << kTiles[a] << " and " << kTiles[b];
  const Rect badge = f.view("Canvas/grid/medalha").screen_bounds();
  for (int k = 0; k < 4; ++k) EXPECT_GT(gap(badge, tiles[k]), 0) << "the badge touches " << kTiles[k];
  if (screen.x > screen.y) {
    EXPECT_GE(right - left, 0.8f * screen.x);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuMargins,
                         ::testing::Values(Vec2{1080, 1920}, Vec2{720, 1280}, Vec2{1080, 2400}, Vec2{1200, 1920},
                                           Vec2{1536, 2048}, Vec2{768, 1024}, Vec2{2048, 1536}, Vec2{2224, 1668},
                                           Vec2{1024, 768}),
                         [](const auto& i) {
                           return std::to_string(static_cast<int>(i.param.x)) + "x" +
                                  std::to_string(static_cast<int>(i.param.y));
                         });

}  // namespace
}  // namespace quillo
