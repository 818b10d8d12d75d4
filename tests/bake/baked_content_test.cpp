// The packaged picture dictionary as the build baked it: the category file in the form the
// menu and the board read, and every picture and sound it names.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/picture/picture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kAssets = fs::path(QUILLO_BINARY_DIR) / "assets";

// Parsing with exceptions off turns a missing or broken file into a discarded value. That is no
// array, so the is_array checks in the tests report it instead of an exception ending the test.
nlohmann::json category_file() {
  std::ifstream in(kAssets / "MyData.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::json::parse(s.str(), nullptr, false);
}

// The ASSERT leaves only this helper, before the missing picture is dereferenced. The calling test
// goes on to its next file, so one run can list several bad pictures.
void expect_picture(const std::string& rel, int w, int h) {
  std::string why;
  auto pic = quillo::load_picture_file(kAssets / rel, &why);
  ASSERT_TRUE(pic) << rel << ": " << why;
  EXPECT_EQ(pic->width, w) << rel;
  EXPECT_EQ(pic->height, h) << rel;
}

void expect_sound(const std::string& rel) {
  OggVorbis_File vf;
  ASSERT_EQ(ov_fopen((kAssets / rel).c_str(), &vf), 0) << rel << " is no Ogg Vorbis file";
  const vorbis_info* info = ov_info(&vf, -1);
  EXPECT_EQ(info->channels, 1) << rel;
  // The -1 asks for the length of the whole stream, in seconds.
  const double secs = ov_time_total(&vf, -1);
  EXPECT_GT(secs, 0.25) << rel;
  EXPECT_LT(secs, 4.0) << rel;
  // Decode it all: a broken stream shows up here, not on the child's phone.
  char buf[8192];
  int section = 0;
  long got = 0, total = 0;
  while ((got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) total += got;
  // ov_read gives 0 at the end of the stream and a negative number on an error. Both end the loop,
  // so the last value tells a finished clip from a broken one.
  EXPECT_EQ(got, 0) << rel << " stops with a decoding error";
  EXPECT_GT(total, 0) << rel;
  ov_clear(&vf);
}

}  // namespace

TEST(BakedContent, CategoryFileHasTheMenusShape) {
  const auto cats = category_file();
  ASSERT_TRUE(cats.is_array()) << "MyData.json is not a JSON array";
  // Exactly as many as the menu holds: the bake refuses a 29th category.
  ASSERT_EQ(cats.size(), 28u);
  EXPECT_EQ(cats[0]["title"], "Classroom Objects");
  bool some_break = false;
  // Kept across all categories because their pictures share the one fotos folder, where equal
  // names would overwrite each other.
  std::set<std::string> names;
  for (const auto& c : cats) {
    ASSERT_TRUE(c["title"].is_string());
    ASSERT_TRUE(c["foto"].is_string());
    ASSERT_TRUE(c["card"].is_array());
    EXPECT_GE(c["card"].size(), 8u) << c["title"];
    EXPECT_LE(c["card"].size(), 12u) << c["title"];
    for (const auto& k : c["card"]) {
      ASSERT_TRUE(k["imagem"].is_string() && k["texto"].is_string() && k["audio"].is_string()) << k.dump();
      const std::string texto = k["texto"];
      // A line break is the two characters backslash and n, never a real one.
      EXPECT_EQ(texto.find('\n'), std::string::npos) << texto;
      // Collected over every card, as one card with a break is enough.
      some_break |= texto.find("\\n") != std::string::npos;
      EXPECT_TRUE(names.insert(k["imagem"]).second) << "two cards share the picture " << k["imagem"];
    }
  }
  EXPECT_TRUE(some_break) << "no card uses the line break";
}

TEST(BakedContent, EveryNamedPictureAndSoundDecodesAtItsSize) {
  const auto cats = category_file();
  ASSERT_TRUE(cats.is_array());
  expect_picture("fotos/mycard_img.png", 512, 512);
  for (const auto& c : cats) {
    // The category file holds bare picture names, while sounds carry their own extension. An
    // imagem of test_red stands for fotos/test_red.png and fotos/test_red_GD.png.
    const std::string icon = "icones/" + c["foto"].get<std::string>() + ".png";
    expect_picture(icon, 256, 256);
    for (const auto& k : c["card"]) {
      const std::string imagem = k["imagem"], audio = k["audio"];
      expect_picture("fotos/" + imagem + ".png", 512, 512);
      expect_picture("fotos/" + imagem + "_GD.png", 750, 1334);
      expect_sound("audio/" + audio);
    }
  }
}

TEST(BakedContent, BuildAssetsHoldTheHandMadeTreeToo) {
  // False for a folder as well as for a missing path, so the scene must really be a file.
  EXPECT_TRUE(fs::is_regular_file(kAssets / "scenes" / "myvocabulary.json"));
  EXPECT_TRUE(fs::is_regular_file(kAssets / "scenes" / "classroomObjects.json"));
  EXPECT_FALSE(fs::exists(kAssets / "content")) << "the sources are not packaged";
}
