// The AR screens' small pieces on the real test documents: kick, push, collect, drag, board
// picking and the drag-to-place icon.
#include <gtest/gtest.h>

#include "activities/pieces.h"

#include <filesystem>

#include "platform/render/offscreen.h"
#include "platform/scene/scene.h"
#include "state/DataModel.h"
#include "support/fixture.h"

namespace quillo {
namespace {

using testing::EngineFixture;

const std::string kPieces = std::string(QUILLO_TEST_DATA) + "/world/ar_pieces.json";
const std::string kBoard = std::string(QUILLO_TEST_DATA) + "/world/ar_board.json";

struct Pieces : ::testing::Test {
  explicit Pieces(Vec2 screen = {1080, 1920})
      : fx({{"ar_pieces", 40, kPieces}, {"ar_board", 41, kBoard}}, screen) {
    register_pieces(fx.registry);
    DataModel::instance().clicks = 0;
  }
  void open(const std::string& name) {
    ASSERT_TRUE(fx.engine->open_now(name)) << fx.engine->last_error();
    fx.frames(1);
  }
  World& world() { return fx.scene().world(); }
  WorldObject& obj(const std::string& name) {
    WorldObject* o = world().find(name);
    if (!o) throw std::runtime_error("no world object " + name);
    return *o;
  }
  Vec3 on_screen(Vec3 p) { return world().camera.world_to_screen(p); }
  EngineFixture fx;
};

TEST_F(Pieces, KickSetsChutaForHalfASecond) {
  open("ar_pieces");
  const AnimatorFacet& ball = *obj("ball").host().animator;
  fx.run("tap btn_chuta");
  EXPECT_TRUE(fx.log.count("CHUTA!!!!!!!!!!!!!!!") == 1);
  EXPECT_EQ(ball.get_integer("chuta"), 1);
  fx.run("wait 0.4");
  EXPECT_EQ(ball.get_integer("chuta"), 1);
  fx.run("wait 0.15");
  EXPECT_EQ(ball.get_integer("chuta"), 0);
}

TEST_F(Pieces, KessaTouchingTheBallPushesItAlongMinusZ) {
  open("ar_pieces");
  // The ball falls onto Kessa's head.
  int frames = 0;
  while (fx.log.count("Colisões!") == 0 && frames++ < 180) fx.frames(1);
  ASSERT_EQ(fx.log.count("Colisões!"), 1u);
  // 50000 per second squared for one step of 1/50 s, mass ignored: 1000 units per second.
  EXPECT_LT(obj("ball").velocity().z, -900.f);
  EXPECT_GT(obj("ball").velocity().z, -1100.f);
}

TEST_F(Pieces, CollectingCountsInTheAppStateAndTheFifthShowsTheFinalGroup) {
  struct Case {
    int before;       // clicks left by an earlier visit
    bool new_series;  // the AR screen started a new series
    int taps_to_final;
  } cases[] = {{0, true, 5}, {3, true, 5}, {3, false, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(c.before);
    DataModel::instance().clicks = c.before;
    fx.log.clear();
    open("ar_pieces");  // its document starts a new series
    if (!c.new_series) DataModel::instance().clicks = c.before;  // as if it had not: the count goes on
    for (int k = 1; k <= c.taps_to_final; ++k) {
      const std::string star = "star" + std::to_string(k);
      EXPECT_EQ(fx.scene().find("World/grp_final")->active_in_hierarchy(), false);
      fx.run("tap " + star);
      EXPECT_FALSE(obj(star).visible());
      EXPECT_FALSE(obj(star).gravity());
    }
    EXPECT_EQ(DataModel::instance().clicks, 5);
    EXPECT_EQ(fx.log.count("Click = 5"), 1u);
    EXPECT_EQ(fx.log.count("FIM!"), 1u);
    EXPECT_TRUE(fx.log.contains("==>"));
    EXPECT_TRUE(fx.scene().find("World/grp_final")->active_in_hierarchy());
  }
  // A hidden star cannot be tapped again.
  EXPECT_THROW(fx.run("tap star1"), std::runtime_error);
}

TEST_F(Pieces, ADraggedBoxFollowsTheFingerAtItsDepthAndFallsWhenReleased) {
  open("ar_pieces");
  fx.frames(30);  // settled on the ground
  fx.run("expect world box1 3 0.75 2 0.05");
  try {
    fx.run("expect world box1 3 3 2 0.05");
    ADD_FAILURE() << "a wrong position passed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"box1\" is at (3.00, 0.75, 2.00)"), std::string::npos) << e.what();
  }
  EXPECT_THROW(fx.run("expect world Canvas 0 0 0 1"), std::runtime_error);  // a view, not a world object
  fx.run("tap box2");  // CkickManager names it
  EXPECT_EQ(fx.log.count("Clicou: box2"), 1u);
  const Vec3 start = on_screen(obj("box1").position());
  fx.engine->pointer_down({start.x, start.y});
  fx.engine->pointer_move({start.x + 120, start.y + 300});
  fx.frames(30);  // held: no gravity
  const Vec3 held = on_screen(obj("box1").position());
  EXPECT_NEAR(held.x, start.x + 120, 0.5);
  EXPECT_NEAR(held.y, start.y + 300, 0.5);
  EXPECT_NEAR(held.z, start.z, 1e-3);
  const float high = obj("box1").position().y;
  EXPECT_GT(high, 2.f);
  fx.engine->pointer_up({start.x + 120, start.y + 300});
  fx.frames(120);
  EXPECT_NEAR(obj("box1").position().y, 0.75f, 0.05f);  // back on the ground
  // Box 1 now stands in front of box 2: a finger there touches box 1.
  EXPECT_THROW(fx.run("tap box2"), std::runtime_error);
}

TEST(Board, CellsNameAndCentre) {
  struct Case {
    int cell;
    const char* name;
    Vec3 centre;
  } cases[] = {{0, "A1", {14, 1, -14}}, {7, "H1", {14, 1, 14}}, {9, "B2", {10, 1, -10}}, {56, "A8", {-14, 1, -14}}, {63, "H8", {-14, 1, 14}}};
  for (auto c : cases) {
    EXPECT_EQ(ChessUiEngine::GetCellString(c.cell), c.name);
    EXPECT_EQ(ChessUiEngine::ToWorldPoint(c.cell), c.centre);
    EXPECT_EQ(ChessUiEngine::CellAt(c.centre), c.cell);
  }
}

TEST(Board, HitsOutsideTheSquareGiveNoCell) {
  struct Case {
    Vec3 hit;
    int cell;
  } cases[] = {
      {{15, 0, -15}, 0},       {{-15, 0, 15}, 63},   {{15.99f, 0, -15.99f}, 0},
      {{17, 0, -15}, -1},      // beyond the A1 corner: used to clamp into row 0
      {{0, 0, 16.5f}, -1},     // past column H: used to wrap into the next row
      {{-16.5f, 0, 0}, -1},    // past row 8
      {{0, 0, -16.5f}, -1},
  };
  for (auto c : cases) EXPECT_EQ(ChessUiEngine::CellAt(c.hit), c.cell) << c.hit.x << "," << c.hit.z;
}

TEST_F(Pieces, TheBoardSetsUpPiecesAndHighlightsTheCellUnderThePointer) {
  open("ar_board");
  // Copies of the templates on their cells, at their own height.
  struct Piece {
    const char* name;
    Vec3 at;
  } pieces[] = {{"wR_0", {14, 1.5f, -14}}, {"wQ_3", {14, 1.5f, -2}}, {"wK_4", {14, 1.5f, 2}}, {"wP_8", {10, 1.5f, -14}},
                {"bK_60", {-14, 1.5f, 2}}, {"bR_63", {-14, 1.5f, 14}}, {"bP_55", {-10, 1.5f, 14}}};
  for (auto p : pieces) {
    EXPECT_EQ(obj(p.name).position(), p.at) << p.name;
    EXPECT_TRUE(obj(p.name).visible());
  }
  View& label = fx.view("Canvas/cell");
  for (int cell : {0, 27, 63}) {
    const Vec3 c = ChessUiEngine::ToWorldPoint(cell);
    const Vec3 s = on_screen({c.x, 0, c.z});
    fx.engine->pointer_move({s.x, s.y});
    fx.frames(3);
    EXPECT_EQ(label.text->text, ChessUiEngine::GetCellString(cell));
    EXPECT_EQ(obj("brightSquare").position(), c);
  }
  // A miss leaves the highlight where it was.
  fx.engine->pointer_move({2, 2});
  fx.frames(3);
  EXPECT_EQ(label.text->text, "H8");
  EXPECT_EQ(obj("brightSquare").position(), ChessUiEngine::ToWorldPoint(63));
}

TEST_F(Pieces, AColliderBesideTheBoardGivesNoCell) {
  open("ar_board");
  WorldObject& side = world().add("crate");
  side.transform.position = {18, 0, -10};
  side.body = BodySpec{ShapeKind::box, {2, 2, 2}};
  auto* board = fx.scene().find_component_of<ChessUiEngine>();
  ASSERT_TRUE(board);
  EXPECT_EQ(board->RaycastCell({{18, 20, -10}, {0, -1, 0}}), -1);  // the old sum made this "B1"
  EXPECT_EQ(board->RaycastCell({{10, 20, -10}, {0, -1, 0}}), 9);
  EXPECT_EQ(board->RaycastCell({{10, 20, -10}, {0, 1, 0}}), -1);  // nothing up there
}

struct DragToPlace : Pieces {
  DragToPlace() : Pieces({1536, 2048}) {}  // one layout unit per pixel
};

TEST_F(DragToPlace, FarEnoughTheIconTurnsIntoTheModelUnderTheFinger) {
  struct Case {
    float distance;
    bool placed;
  } cases[] = {{10.f, false}, {10.5f, true}, {300.f, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.distance);
    open("ar_board");
    auto* ui = fx.scene().find_component_of<UIElement>();
    ASSERT_TRUE(ui);
    View& icon = fx.view("Canvas/icon");
    WorldObject& model = obj("model");
    EXPECT_FALSE(model.visible());
    const Vec2 from = icon.screen_position(), start_local = icon.position;
    ui->BeginDragAt(from);
    EXPECT_FALSE(icon.button->interactable);  // what lies under it takes the pointer
    ui->DragAt({from.x + 400, from.y + 400});  // far, then back
    EXPECT_TRUE(model.visible());
    const Vec2 to{from.x + c.distance, from.y};
    ui->DragAt(to);
    ui->EndDragAt(to);
    EXPECT_EQ(model.visible(), c.placed);
    EXPECT_EQ(ui->setup, c.placed);
    EXPECT_EQ(icon.image->color.a, c.placed ? 0 : 255);
    EXPECT_EQ(icon.button->interactable, !c.placed);
    if (c.placed) {
      const Vec3 s = on_screen(model.position());
      EXPECT_NEAR(s.x, to.x, 0.5);
      EXPECT_NEAR(s.y, to.y, 0.5);
      EXPECT_NEAR(model.position().y, 1.5f, 1e-4);
    } else {
      EXPECT_EQ(icon.position, start_local);
    }
  }
}

TEST_F(DragToPlace, TheIconsDragEventsPlaceTheModel) {
  open("ar_board");
  View& icon = fx.view("Canvas/icon");
  const Rect box = icon.screen_bounds();
  const Vec2 from = icon.screen_position(), finger{box.x + box.w / 2 + 400, box.y + box.h / 2 + 300};
  fx.run("drag icon 400 300");
  EXPECT_TRUE(obj("model").visible());
  // The model under the finger; the icon moved with it, held where it was taken.
  const Vec3 s = on_screen(obj("model").position());
  EXPECT_NEAR(s.x, finger.x, 0.5);
  EXPECT_NEAR(s.y, finger.y, 0.5);
  EXPECT_NEAR(icon.screen_position().x, from.x + 400, 0.5);
  EXPECT_NEAR(icon.screen_position().y, from.y + 300, 0.5);
  EXPECT_EQ(fx.view("Canvas/icon").image->color.a, 0);
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// Shots of the two test documents (kept in the build folder for a look); the board's highlight
// shows on the cell under the pointer.
TEST_F(Pieces, ShotsShowTheWorldUnderThe2DViews) {
  const std::string out = std::string(QUILLO_BINARY_DIR) + "/shots/world";
  std::filesystem::create_directories(out);
  OffscreenShell shell(1080, 1920, testing::source_assets());
  ASSERT_TRUE(shell.ok());
  shell.attach(*fx.engine);
  open("ar_pieces");
  shell.frame(*fx.engine, 1.f / 60);
  EXPECT_TRUE(shell.save_png(out + "/ar_pieces.png"));
  open("ar_board");
  const Vec3 c = ChessUiEngine::ToWorldPoint(27);
  const Vec3 s = on_screen({c.x, 0, c.z});
  fx.engine->pointer_move({s.x, s.y});
  for (int k = 0; k < 3; ++k) shell.frame(*fx.engine, 1.f / 60);
  EXPECT_TRUE(shell.save_png(out + "/ar_board.png"));
  const Vec3 h = on_screen(c);  // the highlight's centre
  const Color lit = shell.pixel(static_cast<int>(h.x), static_cast<int>(h.y));
  obj("brightSquare").set_visible(false);
  shell.frame(*fx.engine, 1.f / 60);
  const Color plain = shell.pixel(static_cast<int>(h.x), static_cast<int>(h.y));
  // The yellow highlight over the brown board, not hidden by the board's own faces.
  EXPECT_GT(lit.g - lit.b, plain.g - plain.b + 30);
}

}  // namespace
}  // namespace quillo
