// The item board with its real document: tiles, pages, widths, positions, sound and counting.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/picture/picture.h"
#include "state/FunctionsClass.h"
#include "vocab_fixture.h"

namespace quillo::testing {
namespace {

// A stored own item of category c; its photo files are made when `photo` is set.
std::string own_item_json(int c, const std::string& img, const std::string& audio, const std::string& rot) {
  return R"({"id":)" + std::to_string(c) + R"(,"tipo":"1","imagem":")" + img + R"(","texto":"mine","audio":")" + audio +
         R"(","rotacao":")" + rot + R"("})";
}

void put_photo(VocabFixture& f, const std::string& base) {
  Picture p;
  p.width = p.height = 32;
  p.rgba.assign(32 * 32 * 4, 200);
  for (const char* suffix : {".jpg", "_GD.jpg"}) {
    auto bytes = encode_jpeg(p, 75);
    f.files.write_atomic(f.files.data_path(base + suffix), bytes);
  }
}

Vec2 at(View* v) { return v->screen_position(); }

TEST(ItemBoard, WidthsAndPagesFollowTheNumberOfEntries) {
  struct Case { int category; int tiles; float grid; float single; };
  for (const Case c : {Case{0, 4, 1536, 4608}, Case{1, 5, 3072, 6144}, Case{2, 9, 4608, 12288}}) {
    VocabFixture f;
    auto& b = f.board(c.category);
    EXPECT_EQ(b.qtd_itens, c.tiles);
    EXPECT_EQ(b.qtd_fotos, c.tiles - 1);
    EXPECT_EQ(b.ScrollView2->child(0)->size.x, c.grid);
    EXPECT_EQ(b.ScrollView1->child(0)->size.x, c.single);
    EXPECT_EQ(b.itens[static_cast<size_t>(c.tiles)]->child(0)->image->picture, "fotos/mycard_img");
    EXPECT_EQ(b.itens[1]->name, "item1");
    EXPECT_EQ(b.fotos[1]->name, "foto1");
    EXPECT_FLOAT_EQ(b.itens[1]->scale.x, 0.6f);
    // The board opens on the grid.
    EXPECT_TRUE(b.ScrollView2->active_in_hierarchy());
    EXPECT_FALSE(b.ScrollView1->active_in_hierarchy());
  }
}

TEST(ItemBoard, TilePositionsOnPhoneAndTablet) {
  struct Case { Vec2 screen; std::vector<std::pair<int, Vec2>> tiles; };
  const Case cases[] = {
      // Tile 5, the first of page 2, lies where tile 1 lies on page 1, one screen width on.
      {{1080, 1920}, {{1, {306, 1248}}, {2, {810, 1248}}, {3, {306, 741}}, {4, {810, 741}}, {5, {1386, 1248}}}},
      {{1536, 2048}, {{1, {404, 1393}}, {2, {1117, 1393}}, {3, {404, 677}}, {5, {1940, 1393}}}},
      {{2048, 1536}, {{1, {532, 1037}}, {2, {1501, 1037}}, {3, {532, 500}}, {5, {2580, 1037}}}},
  };
  for (const auto& c : cases) {
    VocabFixture f(c.screen);
    auto& b = f.board(2);
    f.engine->layout();
    // Three pages of the viewport's width: a landscape canvas is wider than 1536 units.
    const float page = f.scene().canvas_size().x;
    EXPECT_NEAR(b.ScrollView2->child(0)->size.x, 3 * page, 0.01) << c.screen.x;
    EXPECT_NEAR(b.ScrollView1->child(0)->size.x, 8 * page, 0.01) << c.screen.x;
    for (const auto& [k, want] : c.tiles) {
      const Vec2 got = at(b.itens[static_cast<size_t>(k)]);
      EXPECT_NEAR(got.x, want.x, 0.01) << "tile " << k << " at " << c.screen.x;
      EXPECT_NEAR(got.y, want.y, 0.01) << "tile " << k << " at " << c.screen.x;
    }
  }
}

TEST(ItemBoard, ThePlusTileOfFourEntriesStartsPageTwoWhereTileOneStartsPageOne) {
  VocabFixture f;
  auto& b = f.board(1);
  f.engine->layout();
  EXPECT_NEAR(at(b.itens[5]).x, at(b.itens[1]).x + 1080, 0.01);
  EXPECT_NEAR(at(b.itens[5]).y, at(b.itens[1]).y, 0.01);
  // Pages: one screen width apart.
  EXPECT_NEAR(at(b.fotos[2]).x - at(b.fotos[1]).x, 1080, 0.01);
  EXPECT_NEAR(at(b.fotos[1]).x, 540, 0.01);
}

TEST(ItemBoard, ATileTapOpensTheSingleViewAtItsPage) {
  VocabFixture f;
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + own_item_json(1, "p", "", "0") + "]}";
  auto& b = f.board(1);  // 4 cards and 1 own item: 5 pages
  ASSERT_EQ(b.qtd_fotos, 5);
  struct Case { int tile; float grid_page; float pos; };  // the grid is swiped to the tile's page first
  for (const Case c : {Case{1, 0, 0}, Case{5, 1, 1}, Case{3, 0, 0.5f}}) {
    b.click4View();
    b.ScrollView2->scroll->normalized.x = c.grid_page;
    f.tap(b.itens[static_cast<size_t>(c.tile)]);
    EXPECT_FLOAT_EQ(b.ScrollView1->scroll->normalized.x, c.pos) << "tile " << c.tile;
    EXPECT_TRUE(b.ScrollView1->active_in_hierarchy());
    EXPECT_FALSE(b.ScrollView2->active_in_hierarchy());
    EXPECT_TRUE(b.BtnGrid->active_in_hierarchy());
    EXPECT_FALSE(b.BtnSolo->active_in_hierarchy());
  }
  f.tap("Canvas/BtnGrid");
  EXPECT_TRUE(b.ScrollView2->active_in_hierarchy());
  EXPECT_TRUE(b.BtnSolo->active_in_hierarchy());
}

TEST(ItemBoard, PagesShowTheWordWithLineBreaksAndPlayTheirSound) {
  VocabFixture f;
  auto& b = f.board(0);
  EXPECT_EQ(f.view("Canvas/barra_superior/titulo").text->text, "Classroom Objects");
  EXPECT_EQ(b.fotos[3]->child(3)->text->text, "School\nbag");
  EXPECT_EQ(b.fotos[1]->child(0)->child(0)->image->picture, "fotos/pencil_GD");
  EXPECT_FLOAT_EQ(b.fotos[1]->child(0)->child(0)->size.x, 1500);
  b.click1view();
  f.tap(b.fotos[1]->child(2));
  EXPECT_EQ(f.sound.played(), (std::vector<std::string>{"audio/pencil"}));
  EXPECT_TRUE(f.log.has("RECEBI A=1"));
}

TEST(ItemBoard, OwnItemsAreTurnedAndTheirRecordingLoadsInAStep) {
  VocabFixture f;
  put_photo(f, "userImg_1");
  put_photo(f, "userImg_2");
  std::ofstream(f.files.data_path("userAudio_1.wav")) << "RIFF....";
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + own_item_json(0, "userImg_1", "userAudio_1", "-90") + "," +
                                            own_item_json(1, "elsewhere", "", "0") + "," +
                                            own_item_json(0, "userImg_2", "", "") + "]}";
  auto& b = f.board(0);
  ASSERT_EQ(b.qtd_fotos, 5);
  View* tile = b.itens[4];
  EXPECT_FLOAT_EQ(tile->rotation, -90);  // turned a quarter clockwise
  EXPECT_FLOAT_EQ(b.fotos[4]->child(0)->child(0)->rotation, -90);
  ASSERT_TRUE(tile->child(0)->image->pixels);
  EXPECT_EQ(tile->child(0)->image->pixels->width, 600);
  f.frames(2);
  EXPECT_TRUE(f.log.contains("<quillo>#$#$# AUDIO LOADED +> file://" + f.files.data_path("userAudio_1.wav")));
  b.PlaySom(4);
  EXPECT_EQ(f.sound.played().back(), "file://" + f.files.data_path("userAudio_1.wav"));
  // An item without a recording loads nothing and keeps its play button dimmed; an empty angle is unturned.
  for (const auto& l : f.sound.loaded()) EXPECT_EQ(l.find("/.wav"), std::string::npos) << l;
  EXPECT_FALSE(b.fotos[5]->child(2)->button->interactable);
  EXPECT_FLOAT_EQ(b.itens[5]->rotation, 0);
}

TEST(ItemBoard, OwnTilesNearTheShownPageAreDecodedFirstAndLargePicturesOnlyNearTheSingleView) {
  VocabFixture f;
  std::string items;
  for (int k = 0; k < 30; ++k) {
    put_photo(f, "p" + std::to_string(k));
    items += (k ? "," : "") + own_item_json(0, "p" + std::to_string(k), "", "0");
  }
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + items + "]}";
  auto& b = f.board(0);
  for (int k = 0; k < 200 && !b.pictures_ready(); ++k) f.frames(1);
  ASSERT_TRUE(b.pictures_ready());
  auto loads = [&] {
    std::vector<std::string> order;
    for (const auto& l : f.log.lines())
      if (l.rfind("<quillo>1) ", 0) == 0) order.push_back(std::filesystem::path(l.substr(11)).filename().string());
    f.log.clear();
    return order;
  };
  const auto order = loads();
  // On the grid only tiles are decoded, those of the shown page and the next: the first page's
  // own tile first.
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], "p0.jpg");
  EXPECT_EQ(order[1], "p1.jpg");
  for (int k = 4; k <= 8; ++k) EXPECT_EQ(b.itens[static_cast<size_t>(k)]->child(0)->image->pixels->rgba[0], 200) << k;
  EXPECT_NE(b.itens[9]->child(0)->image->pixels->rgba[0], 200);
  auto large = [&](int n) { return b.fotos[static_cast<size_t>(n)]->child(0)->child(0)->image->pixels; };
  const auto placeholder = large(20);

  // The single view at item 20 (own item p16): its page and two on each side, nearest first.
  // Decoding keeps to a time budget a frame, so a slow machine takes more frames for the same order.
  b.ChamaFoto(20);
  std::vector<std::string> near;
  for (int k = 0; k < 200 && near.size() < 5; ++k) {
    f.frames(1);
    for (auto& l : loads()) near.push_back(l);
  }
  f.frames(3);
  for (auto& l : loads()) near.push_back(l);
  EXPECT_EQ(near, (std::vector<std::string>{"p16_GD.jpg", "p15_GD.jpg", "p17_GD.jpg", "p14_GD.jpg", "p18_GD.jpg"}));
  EXPECT_NE(large(20), placeholder);
  EXPECT_EQ(large(25), placeholder);
  // Far from there, those pictures are let go again.
  b.ChamaFoto(33);
  for (int k = 0; k < 200 && large(33) == placeholder; ++k) f.frames(1);
  EXPECT_EQ(large(20), placeholder);
  EXPECT_NE(large(33), placeholder);
}

// 98 own items: across a swipe through the whole grid, only the tiles near the shown page hold
// their picture; those left behind go back to the placeholder.
TEST(ItemBoard, TilePicturesStayBoundedAcrossABoardOf98) {
  VocabFixture f;
  put_photo(f, "p");
  std::string items;
  for (int k = 0; k < 95; ++k) items += (k ? "," : "") + own_item_json(0, "p", "", "0");  // 3 cards + 95
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + items + "]}";
  auto& b = f.board(0);
  View* grid = b.ScrollView2;
  ASSERT_TRUE(grid && grid->scroll);
  const int pages = static_cast<int>(b.GlobalArr.size()) / 4 + 1;
  ASSERT_EQ(pages, 25);
  size_t most = 0;
  for (int page = 0; page < pages; ++page) {
    grid->scroll->normalized.x = static_cast<float>(page) / static_cast<float>(pages - 1);
    for (int k = 0; k < 100 && !b.pictures_ready(); ++k) f.frames(1);
    ASSERT_TRUE(b.pictures_ready()) << page;
    const auto held = b.held_pictures();
    most = std::max(most, held.bytes);
    EXPECT_LE(held.tiles, 4 * (2 * (classroomObjs::kGridPagesKept + 1) + 1)) << page;
    EXPECT_EQ(held.pages, 0);
  }
  EXPECT_LE(most, size_t{20} * 600 * 600 * 4);  // not 95 tiles' 137 MB
  const uint8_t own = 200;
  EXPECT_EQ(b.itens[98]->child(0)->image->pixels->rgba[0], own);  // the last own tile is shown
  EXPECT_NE(b.itens[4]->child(0)->image->pixels->rgba[0], own);   // the first went back
}

TEST(ItemBoard, AMissingPhotoOrRecordingShowsAPlaceholderAndASilentPage) {
  VocabFixture f;
  std::ofstream(f.files.data_path("broken.jpg")) << "not a jpeg";
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + own_item_json(0, "gone", "gone_audio", "0") + "," +
                                            own_item_json(0, "broken", "", "0") + "]}";
  auto& b = f.board(0);
  f.frames(2);
  for (int k : {4, 5}) {
    const auto& pic = b.itens[static_cast<size_t>(k)]->child(0)->image->pixels;
    ASSERT_TRUE(pic) << k;
    EXPECT_EQ(pic->width, 600);
    EXPECT_EQ(pic->height, 600);
    ASSERT_TRUE(b.fotos[static_cast<size_t>(k)]->child(0)->child(0)->image->pixels);
  }
  EXPECT_FALSE(b.fotos[4]->child(2)->button->interactable);
  b.PlaySom(4);
  EXPECT_TRUE(f.sound.played().empty());
}

TEST(ItemBoard, LeavingCountsTheFirstVisitAndAddsTheTime) {
  VocabFixture f;
  auto& b = f.board(2);
  f.frames(7 * 60);
  b.GotoVocabulary();
  EXPECT_TRUE(f.view("Canvas/loading").active());
  f.frames(1);
  auto& m = DataModel::instance();
  EXPECT_EQ(m.mv_feitas, 1);
  EXPECT_EQ(m.mv_tempoC, 7);
  EXPECT_EQ(f.scene_name(), "myvocabulary");
  EXPECT_TRUE(f.data_file_exists("userinfo_ana@quillo.test.dat"));

  DataModel::instance().id_list = 2;
  f.open("classroomObjects");
  f.frames(5 * 60);
  f.component<classroomObjs>().GotoMenu();
  f.frames(1);
  EXPECT_EQ(m.mv_feitas, 1);
  EXPECT_EQ(m.mv_tempoC, 12);
  EXPECT_EQ(f.scene_name(), "menu");
}

TEST(ItemBoard, LeavingWithinHalfASecondCountsTheVisitButNoTime) {
  VocabFixture f;
  auto& b = f.board(0);
  f.frames(20);
  b.GotoMenu();
  EXPECT_EQ(DataModel::instance().mv_feitas, 1);
  EXPECT_EQ(DataModel::instance().mv_tempoA, 0);
}

TEST(ItemBoard, ACategoryOutsideTheCountersChangesNothingButStillSaves) {
  VocabFixture f;
  auto& b = f.board(0);
  b.id = 40;
  f.frames(120);
  b.GotoMenu();
  f.frames(1);
  EXPECT_EQ(DataModel::instance().mv_feitas, 0);
  EXPECT_TRUE(f.data_file_exists("userinfo_ana@quillo.test.dat"));
  EXPECT_EQ(f.scene_name(), "menu");
}

TEST(ItemBoard, TheBackKeyOpensTheMenuWithoutCountingOrSaving) {
  VocabFixture f;
  f.board(1);
  f.frames(3 * 60);
  f.engine->press_back();
  f.frames(2);
  EXPECT_EQ(f.scene_name(), "menu");
  EXPECT_EQ(DataModel::instance().mv_feitas, 0);
  EXPECT_EQ(DataModel::instance().mv_tempoB, 0);
  EXPECT_FALSE(f.data_file_exists("userinfo_ana@quillo.test.dat"));
  // And from the category menu as well.
  f.open("myvocabulary");
  f.engine->press_back();
  f.frames(2);
  EXPECT_EQ(f.scene_name(), "menu");
}

TEST(ItemBoard, AListLongerThanTheSlotsIsCutAtTheLastSlot) {
  VocabFixture f;
  std::string items;
  for (int k = 0; k < 120; ++k) items += (k ? "," : "") + own_item_json(0, "x" + std::to_string(k), "", "0");
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + items + "]}";
  auto& b = f.board(0);
  EXPECT_EQ(b.qtd_itens, 99);
  EXPECT_EQ(b.qtd_fotos, 99);
}

}  // namespace
}  // namespace quillo::testing

namespace quillo::testing {
namespace {

// A swipe of less than a page settles on the nearest whole page, as a picture book turns.
TEST(ItemBoard, ASwipeSettlesTheGridOnAWholePage) {
  VocabFixture f;
  auto& b = f.board(2);  // nine tiles: three pages
  f.frames(2);
  ASSERT_EQ(b.ScrollView2->scroll->normalized.x, 0);
  f.run("drag Canvas/ScrollView2 -700 0");  // most of a page to the left
  f.frames(90);
  EXPECT_NEAR(b.ScrollView2->scroll->normalized.x, 0.5f, 1e-3) << "page 2 of 3";
  f.run("drag Canvas/ScrollView2 90 0");  // a nudge back falls back on the same page
  f.frames(90);
  EXPECT_NEAR(b.ScrollView2->scroll->normalized.x, 0.5f, 1e-3);
}

// Swipe after swipe turns page after page up to the plus tile, also on the wide pages of a
// landscape tablet (19 pages of 2731 units).
TEST(ItemBoard, SwipesReachTheLastPageOfAFullBoard) {
  for (const Vec2 screen : {Vec2{2048, 1536}, Vec2{1080, 1920}}) {
    VocabFixture f(screen);
    std::vector<MyClass> items(69, MyClass{0, "1", "p", "mine", "", "0"});
    DataModel::instance().PlayerCards_Array = JsonHelper::ToJson(items, false);
    auto& b = f.board(0);  // 3 cards + 69 own items + the plus tile
    for (int page = 1; page <= 18; ++page) {
      f.run("drag Canvas/ScrollView2 -600 0\nwait 0.6");
      ASSERT_NEAR(b.ScrollView2->scroll->normalized.x * 18, static_cast<float>(page), 1e-3) << screen.x;
    }
    f.engine->layout();
    const Rect plus = b.itens[73]->screen_bounds();
    EXPECT_GE(plus.x, 0) << screen.x;
    EXPECT_LE(plus.x + plus.w, screen.x) << screen.x;
  }
}

}  // namespace
}  // namespace quillo::testing

// ---- What the board shows and says beside its items.

namespace quillo::testing {
namespace {

TEST(BoardLook, TilesCarryTheirWordsThePlusTileInvitesAndDotsFollowThePage) {
  VocabFixture f;
  auto& b = f.board(2);  // 8 cards and the plus tile: three pages
  EXPECT_EQ(b.itens[1]->child(1)->text->text, "One");
  EXPECT_EQ(b.itens[8]->child(1)->text->text, "Eight");
  EXPECT_EQ(b.itens[9]->child(1)->text->text, "+ Minha palavra\nMy word");
  View& dots = f.view("Canvas/rodape/pontos");
  EXPECT_EQ(dots.text->text, "🔵 ⚪ ⚪");
  EXPECT_TRUE(dots.active_in_hierarchy());
  b.ScrollView2->scroll->normalized.x = 1;  // swiped to the last page
  f.frames(1);
  EXPECT_EQ(dots.text->text, "⚪ ⚪ 🔵");
  b.ChamaFoto(2);  // the single view has no dots
  f.frames(1);
  EXPECT_FALSE(dots.active_in_hierarchy());
}

TEST(BoardLook, OpeningAWordSaysItOnceAndHighlightsItWhileItPlays) {
  VocabFixture f;
  auto& b = f.board(0);
  const Color card = b.fotos[2]->child(1)->image->color;
  f.tap(b.itens[2]);
  EXPECT_EQ(f.sound.played(), (std::vector<std::string>{"audio/book"}));
  EXPECT_EQ(b.fotos[2]->child(1)->image->color, Color::hex(0xFFC93C));
  f.frames(120);  // the word's second is over; nothing is said again
  EXPECT_EQ(f.sound.played().size(), 1u);
  EXPECT_EQ(b.fotos[2]->child(1)->image->color, card);
  // Swiping to the next page does not speak; its speaker does.
  b.ScrollView1->scroll->normalized.x = 1;
  f.frames(2);
  EXPECT_EQ(f.sound.played().size(), 1u);
  f.tap(b.fotos[3]->child(2));
  EXPECT_EQ(f.sound.played().back(), "audio/schoolbag");
}

TEST(BoardLook, AnOwnWordIsSaidOnceItsRecordingHasLoadedAndASilentOneStaysQuiet) {
  VocabFixture f;
  put_photo(f, "userImg_1");
  put_photo(f, "userImg_2");
  std::ofstream(f.files.data_path("userAudio_1.wav")) << "RIFF....";
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + own_item_json(0, "userImg_1", "userAudio_1", "0") + "," +
                                            own_item_json(0, "userImg_2", "", "0") + "]}";
  auto& b = f.board(0);
  b.ChamaFoto(4);  // before its recording has loaded
  f.frames(3);
  ASSERT_EQ(f.sound.played().size(), 1u);
  EXPECT_EQ(f.sound.played().back(), "file://" + f.files.data_path("userAudio_1.wav"));
  f.frames(200);
  b.ChamaFoto(5);
  f.frames(200);
  EXPECT_EQ(f.sound.played().size(), 1u);
}

}  // namespace
}  // namespace quillo::testing
