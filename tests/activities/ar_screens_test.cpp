// The AR menu, the two AR activities, the snapshot screen and the camera preview.

#include <gtest/gtest.h>

#include <filesystem>

#include "activities/ARTracker.h"
#include "activities/phoneCamera.h"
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
  ArFixture() : ScreenFixture({1080, 1920}, kArScreens) {
    DataModel::instance().email = "ana.souza@quillo.test";
  }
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
    engine = std::make_unique<Engine>(services, registry, engine->table(), Vec2{1080, 1920}, app_engine_config());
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
  f.tap("@RA.TrocaTela");
  for (int k = 0; k <= 6; ++k) EXPECT_FALSE(f.shown_at("Canvas/TELAS/#" + std::to_string(k))) << k;
  EXPECT_FALSE(f.shown("Canvas/TELAS/next_btn"));
  EXPECT_FALSE(f.log.contains("VEZ ATUALIZADO: 5"));
}

// The six ways out, each with its time field and scene.
TEST(ArActivity, EveryExitRecordsItsTimeSavesAndOpensItsScene) {
  struct Case {
    const char* screen;
    const char* control;
    bool second;  // ar_tempoB, else ar_tempoA
    const char* scene;
  } cases[] = {{"AR", "@RA.GotoMenu", false, "menu"},
               {"AR", "@RA.Click_RA_menu", false, "AR-menu"},
               {"AR2", "@Ar2_script.GotoMenu", true, "menu"},
               {"AR2", "@Ar2_script.GotoARMenu", true, "AR-menu"},
               {"snapshot", "@Photo_scene.main_menu", true, "menu"},
               {"snapshot", "@Photo_scene.back_menu", true, "AR-menu"}};
  for (const auto& c : cases) {
    ArFixture f;
    f.enter(c.screen);
    f.seconds(7);
    f.tap(c.control);
    f.frames(2);
    const DataModel& m = DataModel::instance();
    EXPECT_EQ(c.second ? m.ar_tempoB : m.ar_tempoA, 7) << c.control;
    EXPECT_EQ(c.second ? m.ar_tempoA : m.ar_tempoB, 0) << c.control;
    EXPECT_EQ(m.ar_feitas, c.second ? 2 : 1) << c.control;
    EXPECT_EQ(f.scene_name(), c.scene) << c.control;
    EXPECT_TRUE(f.data_file_exists("userinfo_ana.souza@quillo.test.dat")) << c.control;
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
  std::shared_ptr<const Picture> frame() const override { return nullptr; }
  uint64_t frame_version() const override { return 0; }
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
  const Vec3 after = s.f.scene().world().camera.position;
  EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y) + std::fabs(after.z - before.z), 0.5f)
      << "the main camera follows the picture's pose";
}

TEST(ArTracking, NoPictureInSightKeepsTheContentHidden) {
  TrackedScreen s(false);
  s.f.run("wait tracking\nexpect tracked no");
  s.f.frames(40);
  EXPECT_FALSE(s.f.shown("World"));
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

}  // namespace
}  // namespace quillo
