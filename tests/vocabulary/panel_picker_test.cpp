// The desktop image picker: a panel of thumbnails over the active screen, cancel, and drops.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/picker/thumbnails.h"
#include "vocab_fixture.h"

namespace quillo::testing {
namespace {

struct PickerOnScreen : VocabFixture {
  explicit PickerOnScreen(PickDecoder::Decode decode = nullptr) : panel(folder.path(), &log, std::move(decode)) {
    std::filesystem::copy_file(vocab_data("photo_turned.jpg"), folder.path() + "/turned.jpg");
    std::filesystem::copy_file(vocab_data("not_a_picture.jpg"), folder.path() + "/broken.JPG");
    std::ofstream(folder.path() + "/notes.txt") << "not offered";
    panel.set_engine(engine.get());
    open("myvocabulary");
  }
  void open_panel() {
    panel.open([this](const PickResult& r) { results.push_back(r); });
  }
  // A pick is answered by the frame after its picture was decoded on the worker.
  void settle() {
    for (int k = 0; k < 2000 && panel.decoding(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    panel.poll();
  }
  // The panel on screen: one replaced earlier stays in the tree until the frame's end.
  View* panel_view() {
    View* found = nullptr;
    for_each_view(*scene().main_canvas(), [&](View& v) {
      if (!found && v.name == "image_picker_panel" && !v.leaving()) found = &v;
    });
    return found;
  }
  TempDir folder;
  PanelImagePicker panel;
  std::vector<PickResult> results;
};

TEST(PanelPicker, OffersThePicturesOfTheFolderAndATapPicksWithTheExifOrientation) {
  PickerOnScreen f;
  EXPECT_EQ(f.panel.pictures().size(), 2u);  // the .txt is no picture
  f.open_panel();
  ASSERT_TRUE(f.panel_view());
  View* thumbs = f.panel_view()->find("card/lista/thumbs");
  ASSERT_TRUE(thumbs);
  EXPECT_EQ(thumbs->child_count(), 2u);  // shown at once; thumbnails come from a worker
  f.panel.thumbnails().wait_idle();
  f.frames(2);
  ASSERT_EQ(thumbs->child_count(), 1u);  // the broken file is left out, and logged
  ASSERT_TRUE(thumbs->child(0)->image->pixels);
  EXPECT_TRUE(f.log.contains("broken.JPG is left out"));
  f.tap(thumbs->child(0));
  f.settle();
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_EQ(f.results[0].kind, PickResult::Kind::picked);
  EXPECT_EQ(f.results[0].path, f.folder.path() + "/turned.jpg");
  EXPECT_EQ(f.results[0].orientation, 2);
  EXPECT_FALSE(f.panel_view()->active());
  EXPECT_FALSE(f.panel.is_open());
}

TEST(PanelPicker, CancelAnswersOnceAndAReopenedPanelReplacesTheOld) {
  PickerOnScreen f;
  f.open_panel();
  f.tap(f.panel_view()->find("card/cancelar"));
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_EQ(f.results[0].kind, PickResult::Kind::cancelled);
  f.open_panel();
  EXPECT_TRUE(f.panel_view()->active());
  size_t panels = 0;
  f.frames(1);  // the replaced panel is freed at the frame's end
  for_each_view(*f.scene().main_canvas(), [&](View& v) { panels += v.name == "image_picker_panel"; });
  EXPECT_EQ(panels, 1u);
}

TEST(PanelPicker, ADroppedFileIsAPickOnlyWhileOpen) {
  PickerOnScreen f;
  f.panel.drop(vocab_data("photo.jpg"));
  EXPECT_TRUE(f.results.empty());
  f.open_panel();
  f.panel.drop(vocab_data("photo_turned.jpg"));
  f.settle();
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_EQ(f.results[0].path, vocab_data("photo_turned.jpg"));
  EXPECT_EQ(f.results[0].orientation, 2);
}

// The tap returns while the picture is still being decoded on the worker; the answer comes with
// its picture in a frame after that.
TEST(PanelPicker, APickedPictureIsDecodedOffTheMainThreadBeforeItsAnswer) {
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::thread::id decoded_on;
  PickerOnScreen f([&](const std::string& path, std::string* error) {
    decoded_on = std::this_thread::get_id();
    released.wait();
    return load_picture_file(path, error);
  });
  f.open_panel();
  f.panel.drop(vocab_data("photo.jpg"));
  f.panel.poll();
  EXPECT_TRUE(f.results.empty()) << "nothing answered while the worker decodes";
  EXPECT_TRUE(f.panel.decoding());
  go.set_value();
  f.settle();
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_NE(decoded_on, std::this_thread::get_id());
  ASSERT_TRUE(f.results[0].picture);
  EXPECT_EQ(f.results[0].picture->rgba, load_picture_file(vocab_data("photo.jpg"))->rgba);

  // A file that is no picture is answered without one, saying why; closing drops an answer.
  f.open_panel();
  f.panel.drop(vocab_data("not_a_picture.jpg"));
  f.settle();
  ASSERT_EQ(f.results.size(), 2u);
  EXPECT_FALSE(f.results[1].picture);
  EXPECT_FALSE(f.results[1].error.empty());
  f.open_panel();
  f.panel.drop(vocab_data("photo.jpg"));
  f.panel.close();
  f.settle();
  EXPECT_EQ(f.results.size(), 2u);
}

TEST(PanelPicker, PicturesFolderComesFromTheOptionThenTheSettingThenTheDesktop) {
  EXPECT_EQ(pictures_folder("/opt/pics", "/set/pics"), "/opt/pics");
  EXPECT_EQ(pictures_folder("", "/set/pics"), "/set/pics");
  setenv("XDG_PICTURES_DIR", "/xdg/pics", 1);
  EXPECT_EQ(pictures_folder("", ""), "/xdg/pics");
  unsetenv("XDG_PICTURES_DIR");
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", "/home/ana", 1);
  EXPECT_EQ(pictures_folder("", ""), "/home/ana/Pictures");
  if (home) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
}  // namespace quillo::testing
