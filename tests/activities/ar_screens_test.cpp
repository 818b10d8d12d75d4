// The AR menu, the two AR activities, the snapshot screen and the camera preview.

#include <gtest/gtest.h>

#include <filesystem>

#include "activities/ARTracker.h"
#include "activities/phoneCamera.h"
#include "activities/pieces.h"
#include "platform/picture/live_picture.h"
#include "platform/world/world.h"
#include "startup/screen_fixture.h"
#include "state/DataModel.h"
#include "support/ar_synthetic.h"

namespace quillo {
namespace {

using testing::ScreenFixture;

const std::set<std::string> kArScreens = {"AR-menu", "AR", "AR2", "snapshot"};

struct ArFixture : ScreenFixture {
  explicit ArFixture(Vec2 screen = {1080, 1920}) : ScreenFixture(screen, kArScreens), size(screen) {
    DataModel::instance().email = "ana.souza@quillo.test";
  }
  Vec2 size;
  void tap(const std::string& address) { run("tap " + address); }
  // Shown, for any driver address ("Canvas/TELAS/#2").
  bool shown_at(const std::string& address) {
    HeadlessDriver d(*engine, log, 1.0 / 60.0, data.path(), {});
    std::string error;
    View* v = d.find(address, error);
    if (!v) throw std::runtime_error(error);
    return v->active_in_hierarchy();
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  // Opens a screen and lets it start.
  void enter(const std::string& screen) {
    open(screen);
    frames(1);
  }
  // The screens that open from here on see this camera.
  void use_camera(Camera& camera) {
    services.camera = &camera;
    engine = std::make_unique<Engine>(services, registry, engine->table(), size, app_engine_config());
  }
};

TEST(ArMenu, EachControlShowsTheLoadingCoverAndOpensItsScreen) {
  struct Case {
    const char* control;
    const char* scene;
  } cases[] = {{"@RA_menu.Click_RA1", "AR"},
               {"@RA_menu.Click_RA2", "AR2"},
               {"@RA_menu.Click_Snapshot", "snapshot"},
               {"@RA_menu.GotoMenu", "menu"}};
  for (const auto& c : cases) {
    ArFixture f;
    f.enter("AR-menu");
    f.tap(c.control);
    EXPECT_EQ(f.scene_name(), c.scene) << c.control;
  }
  ArFixture f;
  f.enter("AR-menu");
  EXPECT_FALSE(f.shown("Canvas/info"));
  f.tap("@RA_menu.OpenInfo");
  EXPECT_TRUE(f.shown("Canvas/info"));
  EXPECT_NE(f.text_of("Canvas/info/cartao/texto").find("ar_target.pdf"), std::string::npos) << "names the page to print";
  f.tap("@RA_menu.CloseInfo");
  EXPECT_FALSE(f.shown("Canvas/info"));
}

TEST(ArActivity, StartsWithTheIntroductionThenTheCameraView) {
  ArFixture f;
  f.enter("AR");
  EXPECT_TRUE(f.shown("Canvas/info_grp"));
  EXPECT_TRUE(f.shown("Canvas/intro3D"));
  EXPECT_FALSE(f.shown("World")) << "the content on the picture waits for the camera view";
  EXPECT_FALSE(f.shown("Canvas/ArCamera"));
  f.run("expect count Canvas/TELAS 2");  // page 0 and the next control
  f.tap("@RA.clickClose");
  EXPECT_FALSE(f.shown("Canvas/info_grp"));
  EXPECT_FALSE(f.shown("Canvas/intro3D"));
  EXPECT_TRUE(f.shown("World"));
  EXPECT_TRUE(f.shown("Canvas/ArCamera"));
  f.frames(2);
  EXPECT_FALSE(f.shown("Canvas/ArCamera/procurando")) << "without a camera nothing is searched for";
}

TEST(ArActivity, FiveNextStepsGoThroughPagesZeroToFourThenHideTheControl) {
  ArFixture f;
  f.enter("AR");
  f.tap("@RA.clickClose");
  for (int k = 1; k <= 4; ++k) {
    f.tap("@RA.TrocaTela");
    EXPECT_TRUE(f.shown_at("Canvas/TELAS/#" + std::to_string(k)));
    EXPECT_TRUE(f.log.contains("VEZ ATUALIZADO: " + std::to_string(k)));
  }
  EXPECT_TRUE(f.shown("Canvas/TELAS/tela4/btn_menu")) << "the last page offers the way back";
  f.tap("@RA.TrocaTela");
  for (int k = 0; k <= 6; ++k) EXPECT_FALSE(f.shown_at("Canvas/TELAS/#" + std::to_string(k))) << k;
  EXPECT_FALSE(f.shown("Canvas/TELAS/next_btn"));
  EXPECT_FALSE(f.log.contains("VEZ ATUALIZADO: 5"));
  EXPECT_FALSE(f.view("Canvas/TELAS").image) << "no empty card is left once the pages are done";
}

TEST(ArActivity, TheLastPagesButtonLeavesForTheArMenuWithTheTime) {
  ArFixture f;
  f.enter("AR");
  f.tap("@RA.clickClose");
  for (int k = 1; k <= 4; ++k) f.tap("@RA.TrocaTela");
  f.seconds(3);
  f.tap("Canvas/TELAS/tela4/btn_menu");
  f.frames(2);
  EXPECT_EQ(f.scene_name(), "AR-menu");
  EXPECT_EQ(DataModel::instance().ar_tempoA, 3);
}

// The ball waits at Kessa's feet until the kick page; the kick is Kessa's (her "chuta" plays and
// she steps into the ball), the touch sends the ball away, and it comes back for the next kick.
TEST(ArActivity, TheBallWaitsForTheKickAndKessaKicksIt) {
  ArFixture f;
  f.enter("AR");
  f.tap("@RA.clickClose");
  WorldObject& ball = *f.scene().world().find("ball");
  const Vec3 home{-4, 0.5f, -2.6f};
  f.seconds(4);  // the intro read, the first page
  EXPECT_LT(w3::length(w3::sub(ball.position(), home)), 0.1f);
  EXPECT_TRUE(ball.visible());
  EXPECT_FALSE(f.log.contains("Colisões!"));
  f.tap("@RA.TrocaTela");
  for (int kick = 1; kick <= 2; ++kick) {
    SCOPED_TRACE(kick);
    f.tap("@Kessa_Moves.KickBall");
    EXPECT_EQ(f.view("World/Kessa").animator->playing_trigger, "chuta");
    f.frames(6);
    EXPECT_EQ(f.log.count("Colisões!"), static_cast<size_t>(kick));
    EXPECT_LT(ball.position().z, home.z - 5) << "sent away along -z";
    f.seconds(0.6);
    EXPECT_LT(w3::length(w3::sub(ball.position(), home)), 0.1f) << "back for the next kick";
    EXPECT_LT(w3::length(w3::sub(f.scene().world().find("Kessa")->position(), Vec3{-4, 0, -1})), 1e-3f);
  }
}

// The six ways out, each with its time field and scene. The frames screen is a tile of its own
// in the AR menu: it counts for no activity and leaves the board game's time alone.
TEST(ArActivity, EveryExitRecordsItsTimeSavesAndOpensItsScene) {
  enum Field { first, second, none };
  struct Case {
    const char* screen;
    const char* control;
    Field field;
    const char* scene;
  } cases[] = {{"AR", "@RA.GotoMenu", first, "menu"},
               {"AR", "@RA.Click_RA_menu", first, "AR-menu"},
               {"AR2", "@Ar2_script.GotoMenu", second, "menu"},
               {"AR2", "@Ar2_script.GotoARMenu", second, "AR-menu"},
               {"snapshot", "@Photo_scene.main_menu", none, "menu"},
               {"snapshot", "@Photo_scene.back_menu", none, "AR-menu"}};
  for (const auto& c : cases) {
    ArFixture f;
    if (c.field == none) DataModel::instance().ar_tempoB = 3;  // an earlier board game
    f.enter(c.screen);
    f.seconds(7);
    f.tap(c.control);
    f.frames(2);
    const DataModel& m = DataModel::instance();
    EXPECT_EQ(m.ar_tempoA, c.field == first ? 7 : 0) << c.control;
    EXPECT_EQ(m.ar_tempoB, c.field == second ? 7 : c.field == none ? 3 : 0) << c.control;
    EXPECT_EQ(m.ar_feitas, c.field == first ? 1 : c.field == second ? 2 : 0) << c.control;
    EXPECT_EQ(f.scene_name(), c.scene) << c.control;
    EXPECT_EQ(f.data_file_exists("userinfo_ana.souza@quillo.test.dat"), c.field != none) << c.control;
    EXPECT_EQ(f.log.contains("VOU SALVAR E IR EMBORA <-------------"), std::string(c.control) == "@RA.Click_RA_menu");
  }
}

TEST(ArActivity, ProgressIsNeverLoweredAndTheLastVisitsTimeReplacesTheOne) {
  ArFixture f;
  DataModel& m = DataModel::instance();
  // A visit shorter than half a second counts 0 seconds and changes nothing.
  f.enter("AR");
  f.seconds(0.3);
  f.tap("@RA.GotoMenu");
  EXPECT_EQ(m.ar_tempoA, 0);
  EXPECT_EQ(m.ar_feitas, 0);
  // Only the second activity: level 2.
  f.enter("AR2");
  f.seconds(4);
  f.tap("@Ar2_script.GotoARMenu");
  EXPECT_EQ(m.ar_feitas, 2);
  // Then the first one, twice: the time is replaced and the level stays 2.
  for (double s : {9.0, 3.0}) {
    f.enter("AR");
    f.seconds(s);
    f.tap("@RA.GotoMenu");
    EXPECT_EQ(m.ar_tempoA, static_cast<int>(s));
    EXPECT_EQ(m.ar_feitas, 2);
  }
}

TEST(ArActivity, TheBackKeyRecordsNothing) {
  ArFixture f;
  f.enter("AR2");
  f.seconds(5);
  f.run("back");
  f.frames(2);
  EXPECT_EQ(f.scene_name(), "menu");
  EXPECT_EQ(DataModel::instance().ar_tempoB, 0);
  EXPECT_EQ(DataModel::instance().ar_feitas, 0);
  EXPECT_FALSE(f.data_file_exists("userinfo_ana.souza@quillo.test.dat"));
}

TEST(SecondArActivity, TutorialAndHandGiveWayToTheCameraAndTheGame) {
  ArFixture f;
  f.enter("AR2");
  EXPECT_TRUE(f.shown("Canvas/turorial_grp"));
  EXPECT_TRUE(f.shown("Canvas/mao_grp"));
  EXPECT_FALSE(f.shown("Canvas/ARcamera"));
  EXPECT_FALSE(f.shown("Canvas/Game"));
  f.tap("Canvas/turorial_grp/fechar");
  EXPECT_FALSE(f.shown("Canvas/turorial_grp"));
  EXPECT_FALSE(f.shown("Canvas/mao_grp"));
  EXPECT_TRUE(f.shown("World"));
  EXPECT_TRUE(f.shown("Canvas/ARcamera"));
  EXPECT_TRUE(f.shown("Canvas/Game"));
}

// A short drag of the crown and back, from wherever the finger takes it, leaves it an icon.
TEST(SecondArActivity, AShortDragOfTheCrownAndBackLeavesItUnplaced) {
  struct Case {
    float dx, dy;  // where the finger takes the icon, from its centre, in shares of its size
  } cases[] = {{0, 0}, {-0.4f, -0.4f}, {0.4f, 0.3f}};
  for (auto c : cases) {
    SCOPED_TRACE(c.dx);
    ArFixture f;
    f.enter("AR2");
    f.tap("Canvas/turorial_grp/fechar");
    View& icon = f.view("Canvas/Game/icon");
    const Vec2 start = icon.position;
    const Rect box = icon.screen_bounds();
    const Vec2 at{box.x + box.w * (0.5f + c.dx), box.y + box.h * (0.5f + c.dy)};
    f.engine->pointer_down(at);
    f.frames(1);
    for (float x : {15.f, 30.f, 15.f, 0.f}) {  // past the drag's start, then back
      f.engine->pointer_move({at.x + x, at.y});
      f.frames(1);
    }
    f.engine->pointer_up(at);
    f.frames(1);
    EXPECT_FALSE(f.shown("World/model"));
    EXPECT_EQ(icon.image->color.a, 255);
    EXPECT_EQ(icon.position, start);
    // And a long drag still places the model under the finger.
    f.run("drag Canvas/Game/icon 300 500");
    EXPECT_TRUE(f.shown("World/model"));
  }
}

TEST(Snapshot, PagesAndTitlesCycleAndShotsGoToTheGalleryWithoutOverwriting) {
  ArFixture f;
  f.enter("snapshot");
  const std::string pages = "Canvas/telas_grp/#0/#";
  for (int step = 1; step <= 3; ++step) {
    f.tap("@Photo_scene.ClickNEXT");
    const int k = step % 3;
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(f.shown_at(pages + std::to_string(j)), j == k) << "step " << step << " page " << j;
      EXPECT_EQ(f.shown_at("Canvas/title/#" + std::to_string(j)), j == k) << "step " << step << " title " << j;
    }
  }
  f.tap("@Photo_scene.TakeAShot");
  f.frames(2);
  f.tap("@Photo_scene.TakeAShot");
  f.frames(2);
  EXPECT_EQ(f.gallery.files("Quillo"), (std::vector<std::string>{"Snapshot_1.png", "Snapshot_2.png"}));
  f.gallery.answer = Gallery::Permission::denied;
  f.tap("@Photo_scene.TakeAShot");
  f.frames(2);
  EXPECT_EQ(f.gallery.files("Quillo").size(), 2u);
  EXPECT_TRUE(f.log.contains("<quillo>snapshot: no permission to write to the gallery"));
  EXPECT_EQ(f.scene_name(), "snapshot") << "the screen shows no message of its own";
}

// A feed whose size and turn a test sets.
class ScriptedFeed : public CameraFeed {
 public:
  int w = 0, h = 0, angle = 0;
  bool mirrored = false;
  bool start() override { return started = true; }
  void stop() override { started = false; }
  bool running() const override { return started; }
  const std::string& error() const override { return err; }
  int width() const override { return w; }
  int height() const override { return h; }
  bool mirrored_vertically() const override { return mirrored; }
  int rotation_angle() const override { return angle; }
  void update(double) override {}
  std::shared_ptr<const Picture> frame() const override { return pic; }
  uint64_t frame_version() const override { return version; }
  void show(Picture p) {
    pic = std::make_shared<const Picture>(std::move(p));
    ++version;
  }
  std::shared_ptr<const Picture> pic;
  uint64_t version = 0;
  bool started = false;
  std::string err;
};

class ScriptedCamera : public Camera {
 public:
  std::vector<CameraInfo> list;
  ScriptedFeed* last = nullptr;
  int opened = 0;
  std::vector<CameraInfo> devices() override { return list; }
  std::unique_ptr<CameraFeed> open(const CameraInfo&, int, int) override {
    ++opened;
    auto f = std::make_unique<ScriptedFeed>();
    last = f.get();
    return f;
  }
};

TEST(CameraPreview, NoCameraOrNoFrontCameraLeavesThePictureAndSaysSo) {
  struct Case {
    std::vector<CameraInfo> list;
    const char* line;
  } cases[] = {{{}, "Nenhuma câmera detectada."}, {{{"back", false}}, "Não foi possível encontrar a câmera."}};
  for (const auto& c : cases) {
    ArFixture f;
    ScriptedCamera cam;
    cam.list = c.list;
    f.use_camera(cam);
    f.open("snapshot");
    f.frames(2);
    EXPECT_TRUE(f.log.contains(c.line)) << c.line;
    EXPECT_TRUE(f.shown("Canvas/camera/sem_camera"));
    EXPECT_FALSE(f.component<phoneCamera>().camAvailable);
    EXPECT_EQ(cam.opened, 0);
  }
}

// A recording found unplayable only after the screen started (the player opens it on its own
// thread): the screen ends as without a camera, saying so, with the content back on the page.
TEST(CameraPreview, AFeedThatEndsIsNoCameraAndTheContentComesBack) {
  ArFixture f;
  Files files(f.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets");
  f.services.files = &files;  // the built assets hold the printed picture
  ScriptedCamera cam;
  cam.list = {{"recording", true}};
  f.use_camera(cam);
  f.enter("AR");
  f.tap("@RA.clickClose");
  f.frames(2);
  ASSERT_TRUE(f.component<phoneCamera>().camAvailable);
  EXPECT_FALSE(f.shown("World")) << "waits for the picture";
  cam.last->started = false;
  cam.last->err = "recording.webm: no picture could be decoded";
  f.frames(2);
  EXPECT_FALSE(f.component<phoneCamera>().camAvailable);
  EXPECT_TRUE(f.shown("Canvas/ArCamera/sem_camera"));
  EXPECT_TRUE(f.shown("World"));
  EXPECT_TRUE(f.log.contains("<quillo>camera: recording.webm: no picture could be decoded"));
}

TEST(CameraPreview, UsesTheLastFrontCameraAndTurnsThePictureUpright) {
  ArFixture f;
  ScriptedCamera cam;
  cam.list = {{"front A", true}, {"back", false}, {"front B", true}};
  f.use_camera(cam);
  f.enter("snapshot");
  EXPECT_EQ(cam.opened, 2);
  ASSERT_TRUE(cam.last && cam.last->started);
  auto& fit = *f.scene().find_component_of<AspectRatioFitter>();
  const float before = fit.aspectRatio;
  // No real size yet (nothing, then a placeholder): the aspect is left alone.
  f.frames(2);
  cam.last->w = cam.last->h = 16;
  f.frames(2);
  EXPECT_EQ(fit.aspectRatio, before);
  cam.last->w = 1280;
  cam.last->h = 720;
  cam.last->angle = 90;
  cam.last->mirrored = true;
  f.frames(1);
  EXPECT_FLOAT_EQ(fit.aspectRatio, 1280.f / 720.f);
  View& bg = f.view("Canvas/camera/background");
  EXPECT_FLOAT_EQ(bg.rotation, -90);
  EXPECT_EQ(bg.scale.y, -1);
  cam.last->mirrored = false;
  f.frames(1);
  EXPECT_EQ(bg.scale.y, 1);
  EXPECT_FALSE(f.shown("Canvas/camera/sem_camera"));
}

// An upright picture is shown cut to the preview's box at its pixels: the middle of the frame, as
// covering the box shows it.
TEST(CameraPreview, ARecordedCameraShowsTheMiddleOfItsPicturesAtTheBoxsPixels) {
  ArFixture f;
  testing::TempDir dir;
  Picture p;  // red grows from left to right: 4 a column
  p.width = 64;
  p.height = 48;
  p.rgba.resize(64 * 48 * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = static_cast<uint8_t>((i / 4 % 64) * 4), p.rgba[i + 3] = 255;
  save_png(dir.path() + "/a.png", p);
  auto cam = make_file_camera(dir.path(), true);
  f.use_camera(*cam);
  f.open("snapshot");
  f.frames(3);
  View& bg = f.view("Canvas/camera/background");
  ASSERT_TRUE(bg.image->live);
  const LivePicture& live = *bg.image->live;
  const Rect box = bg.parent()->screen_bounds();
  EXPECT_EQ(live.width(), std::lround(box.w));
  EXPECT_EQ(live.height(), std::lround(box.h));
  EXPECT_FLOAT_EQ(f.scene().find_component_of<AspectRatioFitter>()->aspectRatio,
                  static_cast<float>(live.width()) / static_cast<float>(live.height()));
  // The frame's columns that fall in the box, first and last.
  const double keep = 48.0 * live.width() / live.height();
  const double first = (64 - keep) / 2;
  auto red_at = [&](int x) { return live.pixels()[static_cast<size_t>(live.height() / 2 * live.width() + x) * 4]; };
  EXPECT_NEAR(red_at(0), first * 4, 6);
  EXPECT_NEAR(red_at(live.width() - 1), (first + keep - 1) * 4, 6);
}

// The first activity's content stands on the picture: five stars to collect, a new series on
// every visit, and the kick.
TEST(ArActivity, TheFiveStarsShowTheFinalGroupAndEveryVisitStartsANewSeries) {
  ArFixture f;
  DataModel::instance().clicks = 3;  // left from an earlier visit
  f.open("AR");
  f.frames(2);
  f.tap("@RA.clickClose");
  f.frames(5);
  EXPECT_EQ(DataModel::instance().clicks, 0) << "a new series on opening the screen";
  for (int k = 1; k <= 5; ++k) {
    EXPECT_FALSE(f.shown("World/grp_final")) << k;
    f.tap("World/stars/star" + std::to_string(k));
    f.frames(2);
  }
  EXPECT_EQ(DataModel::instance().clicks, 5);
  EXPECT_TRUE(f.log.contains("FIM!"));
  EXPECT_TRUE(f.shown("World/grp_final"));
  f.tap("@RA.TrocaTela");
  f.tap("@Kessa_Moves.KickBall");
  EXPECT_TRUE(f.log.contains("CHUTA!!!!!!!!!!!!!!!"));
}

// A recorded camera: the printed picture seen from a known pose, or an empty table.
// `tilt`: degrees the page leans away from the camera (negative: its upper edge farther, as a
// student at the lower edge sees it).
std::unique_ptr<Camera> recorded_camera(testing::TempDir& dir, bool with_target, double tilt = 20) {
  const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
  const auto k = CameraIntrinsics::typical(640, 480);
  for (int i = 0; i < 3; ++i) {
    const Picture view = testing::render_view(with_target ? target : Picture{}, 1.0, k,
                                              testing::pose_at(tilt + i, 0, 5, 0, 0, 1.6), 640, 480, 10 + i);
    save_png(dir.path() + "/frame" + std::to_string(i) + ".png", view);
  }
  return make_file_camera(dir.path(), true);
}

struct TrackedScreen {
  explicit TrackedScreen(bool with_target, const std::string& screen = "AR", double tilt = 20)
      : cam(recorded_camera(dir, with_target, tilt)), files(f.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets") {
    f.services.files = &files;  // the built assets hold the printed picture
    f.use_camera(*cam);
    f.open(screen);
    f.frames(2);
    f.tap(screen == "AR" ? "@RA.clickClose" : "Canvas/turorial_grp/fechar");
    f.frames(2);
  }
  testing::TempDir dir;
  std::unique_ptr<Camera> cam;
  ArFixture f;
  Files files;
};

TEST(ArTracking, ThePrintedPictureInTheCameraPutsTheContentOnIt) {
  TrackedScreen s(true);
  const Vec3 before{0, 18, -22};  // where the document puts the camera
  s.f.run("wait tracking\nexpect tracked yes");
  EXPECT_TRUE(s.f.shown("World"));
  EXPECT_TRUE(s.f.log.contains("<quillo>AR: picture found"));
  EXPECT_FALSE(s.f.shown("Canvas/ArCamera/procurando")) << "found: the search note goes";
  const Vec3 after = s.f.scene().world().camera.position;
  EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y) + std::fabs(after.z - before.z), 0.5f)
      << "the main camera follows the picture's pose";
}

TEST(ArTracking, NoPictureInSightKeepsTheContentHidden) {
  TrackedScreen s(false);
  s.f.run("wait tracking\nexpect tracked no");
  s.f.frames(40);
  EXPECT_FALSE(s.f.shown("World"));
  // The child is told what the camera is doing, in both languages.
  EXPECT_TRUE(s.f.shown("Canvas/ArCamera/procurando"));
  EXPECT_EQ(s.f.view("Canvas/ArCamera/procurando/pt").text->text, "Procurando a figura…");
  EXPECT_EQ(s.f.view("Canvas/ArCamera/procurando/en").text->text, "Looking for the picture…");
}

// The board is laid out for a student on its +x side; on the picture that side faces the page's
// lower edge, where the student holds the camera.
TEST(ArTracking, TheBoardsWhiteSideFacesTheStudent) {
  TrackedScreen s(true, "AR2", -40);
  s.f.run("wait tracking\nexpect tracked yes");
  s.f.frames(1);
  const WorldCamera& cam = s.f.scene().world().camera;
  const Vec3 white = cam.world_to_screen({12, 0, 0}), black = cam.world_to_screen({-12, 0, 0});
  EXPECT_LT(white.y, black.y) << "white lower on the screen, nearer the student";
  EXPECT_LT(white.z, black.z);
  EXPECT_NEAR(white.x, black.x, 0.2f * s.f.engine->screen_size().x) << "one behind the other, not side by side";
}


// "expect tracked" tells of the latest frame searched, while the content stays a moment longer.
TEST(ArTracking, ExpectTrackedTellsOfTheLatestFrameTheContentStaysAMoment) {
  ArFixture f;
  Files files(f.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets");
  f.services.files = &files;
  ScriptedCamera cam;
  cam.list = {{"front", true}};
  f.use_camera(cam);
  f.enter("AR");
  f.tap("@RA.clickClose");
  const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
  const auto k = CameraIntrinsics::typical(640, 480);
  ScriptedFeed& feed = *cam.last;
  feed.w = 640, feed.h = 480;
  feed.show(testing::render_view(target, 1.0, k, testing::pose_at(20, 0, 5, 0, 0, 1.6), 640, 480, 3));
  f.run("wait tracking\nexpect tracked yes");
  feed.show(testing::render_view(Picture{}, 1.0, k, {}, 640, 480, 4));
  f.run("wait tracking\nexpect tracked no");
  EXPECT_TRUE(f.shown("World")) << "the content waits out the picture's short absence";
  f.seconds(0.6);
  EXPECT_FALSE(f.shown("World"));
}

// Without a camera the content stays on the screen to play on; the banner says so, and speaks of
// no picture, since none is shown.
TEST(CameraPreview, WithoutACameraTheBannerTellsWhatTheChildSees) {
  struct Case {
    const char* screen;
    const char* close;
    const char* banner;
    bool content;
  } cases[] = {{"AR", "@RA.clickClose", "Canvas/ArCamera/sem_camera", true},
               {"AR2", "Canvas/turorial_grp/fechar", "Canvas/ARcamera/sem_camera", true},
               {"snapshot", nullptr, "Canvas/camera/sem_camera", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    ArFixture f;
    ScriptedCamera cam;
    f.use_camera(cam);
    f.enter(c.screen);
    if (c.close) f.tap(c.close);
    f.frames(2);
    EXPECT_TRUE(f.shown(c.banner));
    if (c.content) {
      EXPECT_TRUE(f.shown("World"));
    }
    const std::string words = f.text_of(std::string(c.banner) + "/pt") + " " + f.text_of(std::string(c.banner) + "/en");
    for (const char* w : {"picture", "figura", "below", "abaixo"}) EXPECT_EQ(words.find(w), std::string::npos) << words;
  }
}

// The frames screen: at every shape the camera's picture lies inside the frame, its edges under
// the border, none of it below or above.
TEST(Snapshot, TheCameraPictureLiesInsideTheFrameAtEveryShape) {
  for (Vec2 screen : {Vec2{1080, 1920}, Vec2{720, 1280}, Vec2{1536, 2048}, Vec2{2048, 1536}, Vec2{1024, 768},
                      Vec2{2224, 1668}, Vec2{1200, 1920}, Vec2{1080, 2400}}) {
    SCOPED_TRACE(screen.x);
    ArFixture f(screen);
    f.enter("snapshot");
    f.frames(1);
    const Rect pic = f.view("Canvas/camera").screen_bounds();
    for (int page = 0; page < 3; ++page) {
      const Rect frame = f.view("Canvas/telas_grp/paginas/pagina" + std::to_string(page) + "/moldura").screen_bounds();
      const float border = 40 * frame.w / (f.view("Canvas/telas_grp/paginas/pagina0/moldura").box_size().x);
      EXPECT_GE(pic.x, frame.x);
      EXPECT_GE(pic.y, frame.y);
      EXPECT_LE(pic.x + pic.w, frame.x + frame.w);
      EXPECT_LE(pic.y + pic.h, frame.y + frame.h);
      EXPECT_LE(pic.x, frame.x + border) << "the picture's edge lies under the border";
      EXPECT_LE(pic.y, frame.y + border);
    }
  }
}


// The board is named wherever the picture is tracked: at the farthest the tracker still finds it,
// seen from the student's side in a phone's upright frame and a tablet's landscape one, every
// corner cell and a middle one are named under the finger; and on a landscape screen no cell of
// the whole board in view lies under the card.
TEST(ArTracking, TheBoardIsNamedAsFarAsThePictureIsFound) {
  const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
  ImageTracker tracker(target, 1.0);
  struct Case {
    Vec2 screen;
    int fw, fh;
  } cases[] = {{{1080, 1920}, 720, 1280}, {{2048, 1536}, 1280, 720}};
  for (auto c : cases) {
    SCOPED_TRACE(c.fw);
    const auto k = CameraIntrinsics::typical(c.fw, c.fh);
    auto view_at = [&](double z, int i) {
      return testing::render_view(target, 1.0, k, testing::pose_at(-30 + i, 0, 0, 0, 0.05, z), c.fw, c.fh, 10 + i);
    };
    double far = 0;
    for (double z = 2; z < 12; z += 0.1) {
      if (!tracker.track(view_at(z, 0), k).found) break;
      far = z;
    }
    ASSERT_GT(far, 2.5);
    testing::TempDir dir;
    for (int i = 0; i < 3; ++i) save_png(dir.path() + "/frame" + std::to_string(i) + ".png", view_at(far, 0));
    auto cam = make_file_camera(dir.path(), true);
    ArFixture f(c.screen);
    Files files(f.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets");
    f.services.files = &files;
    f.use_camera(*cam);
    f.enter("AR2");
    f.tap("Canvas/turorial_grp/fechar");
    f.run("wait tracking\nexpect tracked yes");
    for (int cell : {0, 7, 27, 56, 63}) {
      const Vec3 centre = ChessUiEngine::ToWorldPoint(cell);
      const Vec3 at = f.scene().world().camera.world_to_screen({centre.x, 0, centre.z});
      f.engine->pointer_move({at.x, at.y});
      f.frames(3);
      EXPECT_EQ(f.text_of("Canvas/Game/cell"), ChessUiEngine::GetCellString(cell)) << "camera " << far << " widths away";
    }
  }
}

TEST(ArTracking, OnALandscapeScreenTheCardLeavesTheBoardInView) {
  for (Vec2 screen : {Vec2{2048, 1536}, Vec2{1024, 768}, Vec2{2224, 1668}}) {
    SCOPED_TRACE(screen.x);
    const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
    const auto k = CameraIntrinsics::typical(1280, 720);
    testing::TempDir dir;
    // The student at the page's lower edge, far enough back to see the whole board.
    for (int i = 0; i < 3; ++i)
      save_png(dir.path() + "/frame" + std::to_string(i) + ".png",
               testing::render_view(target, 1.0, k, testing::pose_at(-40 + i, 0, 0, 0, 0.12, 3.0), 1280, 720, 10 + i));
    auto cam = make_file_camera(dir.path(), true);
    ArFixture f(screen);
    Files files(f.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets");
    f.services.files = &files;
    f.use_camera(*cam);
    f.enter("AR2");
    f.tap("Canvas/turorial_grp/fechar");
    f.run("wait tracking\nexpect tracked yes");
    f.frames(1);
    const Rect card = f.view("Canvas/Game").screen_bounds();
    int seen = 0;
    for (int cell = 0; cell < 64; ++cell) {
      const Vec3 centre = ChessUiEngine::ToWorldPoint(cell);
      const Vec3 at = f.scene().world().camera.world_to_screen({centre.x, 0, centre.z});
      if (at.x < 0 || at.y < 0 || at.x > screen.x || at.y > screen.y) continue;
      ++seen;
      EXPECT_FALSE(card.contains({at.x, at.y})) << ChessUiEngine::GetCellString(cell) << " under the card";
    }
    EXPECT_GE(seen, 56) << "nearly the whole board in view";
  }
}

}  // namespace
}  // namespace quillo
