#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "activities/ManageDragAndDrop.h"
#include "platform/picture/picture.h"
#include "window_world/lesson_fixture.h"

namespace quillo::testing {
namespace {

const char* kPhoto = "Canvas/selos/minha_foto/moldura/MyPhoto";
const char* kStatus = "Canvas/selos/minha_foto/result_txt";
const char* kSaid = "Canvas/selos/minha_foto/mensagem";
const char* kDeco = "Canvas/Activity3B/fotos/foto_deco";
const char* kArea = "Canvas/Activity3B/fotos/PHOTO_WW3";

std::string sticker(int k) { return "Canvas/Activity3B/bandeja/adesivos/btn00" + std::to_string(k); }

// A picture file somewhere outside the data folder, as the picker reports it.
std::string picture_file(Lesson& s, const std::string& relative, int w = 900, int h = 600) {
  const std::filesystem::path p = std::filesystem::path(s.pictures.path()) / relative;
  std::filesystem::create_directories(p.parent_path());
  Picture pic;
  pic.width = w;
  pic.height = h;
  pic.rgba.assign(static_cast<size_t>(w) * h * 4, 90);
  EXPECT_TRUE(save_png(p, pic));
  return p.string();
}

// The board with the intro closed, as the student reaches the photo controls.
void start_on_board(Lesson& s) {
  s.start();
  s.ww().SkipVideo();
  s.frames(1);
}

std::string text_of(Lesson& s, const std::string& path) { return s.view(path).text ? s.view(path).text->text : ""; }

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LessonPhoto, ImportCopiesThePickedBytesUnderTheDatedNameRecordsAndShowsASquare) {
  Lesson s;
  start_on_board(s);
  s.tap("Canvas/selos/minha_foto/btn_galeria");
  EXPECT_EQ(text_of(s, kStatus), "Android picker...");
  EXPECT_EQ(text_of(s, kSaid), "Escolha uma foto sua… · Choose a photo of you…");
  EXPECT_TRUE(s.shown(kSaid));
  EXPECT_TRUE(s.log.contains("<quillo>Clicked camera"));
  EXPECT_TRUE(s.log.contains("++++++++++++++++"));
  // Folders with dots do not lend their dot to the extension.
  const std::string src = picture_file(s, "My.Pictures/trip.2023/pic.png");
  s.picker.pick(src, 2);
  s.frames(1);

  const std::string name = s.m().my_photo.value_or("");
  ASSERT_EQ(name.rfind("userImg_foto_20261223", 0), 0u) << name;
  ASSERT_GE(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".png");
  const long r = std::stol(name.substr(21, name.size() - 25));
  EXPECT_GE(r, 10001);
  EXPECT_LT(r, 10065255);
  EXPECT_EQ(bytes_of(s.files.data_path(name)), bytes_of(src)) << "a byte-for-byte copy";
  EXPECT_EQ(text_of(s, kStatus), "Peguei imagem...>>LEFT - DOWN");
  // The status line is kept for the log's readers but out of the child's sight, who reads a
  // message of their own in its place.
  EXPECT_FALSE(s.view(kStatus).active());
  EXPECT_EQ(text_of(s, kSaid), "✅ Foto salva · Photo saved");
  EXPECT_TRUE(s.log.contains("<quillo> >> Peguei imagem..." + src + " >>> LEFT"));
  View& v = s.view(kPhoto);
  EXPECT_TRUE(v.active());
  ASSERT_TRUE(v.image && v.image->pixels);
  EXPECT_EQ(v.image->pixels->width, 600);
  EXPECT_EQ(v.image->pixels->height, 600);
  EXPECT_FALSE(s.picker.is_open());
  EXPECT_FALSE(s.ww().picker_registered());

  // The record holds the photo: a new visit shows it again.
  s.m().my_photo = std::string();
  s.functions().Load();
  EXPECT_EQ(s.m().my_photo.value_or(""), name);
}

// The record keeps text as well-formed UTF-8: a copy named from the raw bytes of a malformed
// extension would not be found under the name the record gives back.
TEST(LessonPhoto, AMalformedExtensionNamesTheCopyAsTheRecordStoresIt) {
  Lesson s;
  start_on_board(s);
  const std::string src = picture_file(s, "pic.p\xED\xA0\x80g");
  s.tap("Canvas/selos/minha_foto/btn_galeria");
  s.picker.pick(src, 0);
  s.frames(1);
  ASSERT_FALSE(s.m().my_photo.value_or("").empty());

  s.m().my_photo = std::string();
  s.functions().Load();
  const std::string name = s.m().my_photo.value_or("");
  ASSERT_EQ(name.substr(name.size() - 12), ".p\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDg") << "three U+FFFD";
  EXPECT_TRUE(bytes_of(s.files.data_path(name)) == bytes_of(src)) << "the copy is found under the name the record gives";
}

TEST(LessonPhoto, AFileThatIsNotAPictureOrCannotBeCopiedChangesNothingAndSaysSo) {
  Lesson s;
  s.m().ultima_rotacao = 180;
  s.m().my_photo = std::string("userImg_foto_old.png");
  picture_file(s, "old.png");
  std::filesystem::copy_file(std::filesystem::path(s.pictures.path()) / "old.png",
                             s.files.data_path("userImg_foto_old.png"));
  start_on_board(s);
  s.ww().RotateMyPhoto();  // the turn a new photo would drop
  const auto files_before = std::distance(std::filesystem::directory_iterator(s.data.path()), {});

  const std::string junk = (std::filesystem::path(s.pictures.path()) / "notes.jpg").string();
  std::ofstream(junk) << "not a picture";
  s.tap("Canvas/selos/minha_foto/btn_camera");
  s.picker.pick(junk, 0);
  s.frames(1);
  EXPECT_EQ(s.m().my_photo.value_or(""), "userImg_foto_old.png");
  EXPECT_EQ(s.m().ultima_rotacao, 270);
  EXPECT_EQ(text_of(s, kStatus), "Esta imagem não pôde ser lida · This picture could not be read");
  EXPECT_EQ(text_of(s, kSaid), "Esta imagem não pôde ser lida · This picture could not be read");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.data.path()), {}), files_before);

  // A missing source: the copy fails, the app state stays as it was.
  s.ww().OnImageSelect(s.pictures.path() + "/gone.png", 0);
  EXPECT_EQ(s.m().my_photo.value_or(""), "userImg_foto_old.png");
  EXPECT_EQ(s.m().ultima_rotacao, 270);

  // A cancel changes nothing and leaves the picker's status.
  s.tap("Canvas/selos/minha_foto/btn_camera");
  s.picker.cancel();
  s.frames(1);
  EXPECT_EQ(text_of(s, kStatus), "Android picker...");
  EXPECT_EQ(s.m().my_photo.value_or(""), "userImg_foto_old.png");
}

TEST(LessonPhoto, TurnsGoRoundInQuarterTurnsAndANewPhotoTakesTheStartingTurn) {
  Lesson s;
  s.m().ultima_rotacao = 0;
  start_on_board(s);
  std::vector<int> seen;
  for (int k = 0; k < 4; ++k) {
    s.tap("Canvas/selos/minha_foto/moldura/btn_girar");
    seen.push_back(s.m().ultima_rotacao);
  }
  EXPECT_EQ(seen, (std::vector<int>{90, 180, 270, 0}));
  EXPECT_TRUE(s.log.contains(">>>>>>> ROTATION: 270"));

  s.tap("Canvas/selos/minha_foto/moldura/btn_girar");  // 90 now, dropped by the import
  s.tap("Canvas/selos/minha_foto/btn_camera");
  s.picker.pick(picture_file(s, "IMG_0001.png"), 0);
  s.frames(1);
  EXPECT_EQ(s.m().ultima_rotacao, 0);
  EXPECT_FLOAT_EQ(s.view(kPhoto).rotation, 0.f);
}

TEST(LessonPhoto, OneWaitingPickerRequestWhichEndsWithTheScreen) {
  Lesson s;
  start_on_board(s);
  s.tap("Canvas/selos/minha_foto/btn_camera");
  s.tap("Canvas/selos/minha_foto/btn_galeria");
  EXPECT_EQ(s.picker.opens(), 2);
  s.picker.pick(picture_file(s, "a.png"), 0);
  s.frames(1);
  EXPECT_FALSE(s.m().my_photo.value_or("").empty());
  // Exactly one photo file was imported for the two taps.
  int photos = 0;
  for (auto& e : std::filesystem::directory_iterator(s.data.path()))
    photos += e.path().filename().string().rfind("userImg_foto_", 0) == 0;
  EXPECT_EQ(photos, 1);

  s.tap("Canvas/selos/minha_foto/btn_camera");
  ASSERT_TRUE(s.picker.is_open());
  s.open("menu");
  s.frames(1);
  EXPECT_FALSE(s.picker.is_open());
}

// The first view with a picture or a fill drawn after `v` (later in drawing order, not part of
// it) that lies over the point: what hides it there.
const View* drawn_over(const Scene& scene, const View& v, Vec2 at) {
  const View* over = nullptr;
  bool after = false;
  std::function<void(const View&)> walk = [&](const View& x) {
    if (!x.active()) return;
    if (&x == &v) {
      after = true;
      return;  // its own parts are not in front of it
    }
    if (after && !over && x.image && x.image->color.a > 0 && x.contains_screen_point(at)) over = &x;
    for (const auto& c : x.children()) walk(*c);
  };
  for (const auto& r : scene.roots()) walk(*r);
  return over;
}

TEST(LessonStickers, ResetPutsEveryStickerBackInTheTraySeenAndWholeAtEveryShape) {
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{1536, 2048}, Vec2{2048, 1536}, Vec2{720, 1280}}) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
    Lesson s(screen);
    start_on_board(s);
    s.run("tap Canvas/selos/selo3_falta\ntap Myswitch1\ntap Canvas/Activity3/conferir\n"
          "tap Canvas/Activity3/resultado/seguir");
    ASSERT_TRUE(s.shown("Canvas/Activity3B"));
    std::vector<Rect> tray;
    for (int k = 1; k <= 8; ++k) tray.push_back(s.view(sticker(k)).screen_bounds());
    auto at_home = [&](int k) {
      View* v = s.scene().find_by_name("btn00" + std::to_string(k));
      const Rect b = v->screen_bounds(), h = tray[static_cast<size_t>(k - 1)];
      EXPECT_NEAR(b.x, h.x, 0.5) << k;
      EXPECT_NEAR(b.y, h.y, 0.5) << k;
      EXPECT_NEAR(b.w, h.w, 0.5) << k << ": the sticker keeps its size";
      const View* over = drawn_over(s.scene(), *v, v->screen_position());
      EXPECT_EQ(over, nullptr) << k << " is hidden by " << (over ? over->path() : "");
    };
    // A reset before any photo is chosen leaves them where they are.
    s.tap("Canvas/Activity3B/fotos/zerar");
    for (int k = 1; k <= 8; ++k) at_home(k);

    s.run(std::string("drop ") + sticker(3) + " " + kArea);
    View* on_photo = s.scene().find_by_name("btn003");
    ASSERT_EQ(on_photo->parent()->name, "PHOTO_WW3");
    EXPECT_NEAR(on_photo->screen_bounds().w, tray[2].w, 0.5) << "dropped, a sticker is drawn as large as it was dragged";
    EXPECT_EQ(drawn_over(s.scene(), *on_photo, on_photo->screen_position()), nullptr);
    s.run(std::string("drop ") + sticker(5) + " " + kArea);

    // Another photo, then a reset: back in the tray, over it.
    s.tap("Canvas/Activity3B/bandeja/escolher2");
    EXPECT_FALSE(s.on(std::string(kDeco) + "1"));
    EXPECT_TRUE(s.on(std::string(kDeco) + "2"));
    s.tap("Canvas/Activity3B/fotos/zerar");
    for (int k = 1; k <= 8; ++k) at_home(k);
    // Put back, a sticker is dragged again like any other.
    s.run("drag Canvas/Activity3B/fotos/PHOTO_WW3/btn003 0 400");
    EXPECT_EQ(on_photo->parent()->name, "PHOTO_WW3");
    EXPECT_NEAR(on_photo->screen_position().y, tray[2].y + tray[2].h / 2 + 400, 1);
  }
}

TEST(LessonStickers, ADraggedStickerLandsOnThePhotoWhereItWasLetGoAndResetKeepsItThere) {
  Lesson s;
  start_on_board(s);
  s.ww().ClickPHOTO01();
  s.frames(1);
  const Vec2 home = s.view(sticker(3)).screen_position();
  s.run("drop " + sticker(3) + " " + kArea);
  View* moved = s.scene().find_by_name("btn003");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->parent()->name, "PHOTO_WW3");
  EXPECT_TRUE(s.log.contains("btn003"));
  const Vec2 centre = s.view(kArea).screen_position();
  EXPECT_NEAR(moved->screen_position().x, centre.x, 2);
  EXPECT_NEAR(moved->screen_position().y, centre.y, 2);

  s.ww().ZeraStickersPos();
  EXPECT_EQ(moved->parent()->name, "PHOTO_WW3") << "only the position comes back";
  EXPECT_NEAR(moved->screen_position().x, home.x, 0.01);
  EXPECT_NEAR(moved->screen_position().y, home.y, 0.01);
  // The other stickers stayed in the tray.
  EXPECT_EQ(s.scene().find_by_name("btn004")->parent()->name, "adesivos");
}

TEST(LessonGallery, SavesTakeTheSmallestFreeNumberAndADeniedPermissionSavesNothing) {
  struct Case {
    const char* driver;  // the gallery answer, set through the driver
    bool saved;
    bool asked;
  };
  for (const Case c : {Case{"grant", true, false}, Case{"ask", true, true}, Case{"deny", false, false}}) {
    SCOPED_TRACE(c.driver);
    Lesson s;
    start_on_board(s);
    s.run(std::string("gallery ") + c.driver);
    s.ww().ClickPHOTO01();
    s.tap("Canvas/Activity3B/fotos/salvar");
    s.tap("Canvas/Activity3B/fotos/salvar");
    const auto files = s.gallery.files("GalleryTest");
    if (c.saved) {
      EXPECT_EQ(files, (std::vector<std::string>{"My_img_1.png", "My_img_2.png"}));
      // PNG colour type (byte 25 of the header): 2 is red, green and blue, no alpha.
      for (const std::string& file : {s.pictures.path() + "/GalleryTest/My_img_1.png", s.files.data_path("SomeLevel")}) {
        const std::string png = bytes_of(file);
        ASSERT_GT(png.size(), 26u) << file;
        EXPECT_EQ(png[25], 2) << file;
      }
      EXPECT_TRUE(s.data_file_exists("SomeLevel"));
      EXPECT_TRUE(s.log.contains("<quillo>will get pixels from: 1080 / 1920"));
      EXPECT_TRUE(s.log.contains("<quillo>Done screenshot"));
    } else {
      EXPECT_TRUE(files.empty());
      EXPECT_FALSE(s.data_file_exists("SomeLevel"));
      EXPECT_TRUE(s.log.contains("<quillo>Not allowed"));
    }
    EXPECT_EQ(s.log.contains("<quillo>Asking"), c.asked);
  }
  // A gap is filled first.
  Lesson s;
  start_on_board(s);
  std::filesystem::create_directories(s.pictures.path() + "/GalleryTest");
  std::ofstream(s.pictures.path() + "/GalleryTest/My_img_2.png") << "x";
  s.ww().SaveImage();
  EXPECT_EQ(s.gallery.files("GalleryTest"), (std::vector<std::string>{"My_img_1.png", "My_img_2.png"}));
}

}  // namespace
}  // namespace quillo::testing
