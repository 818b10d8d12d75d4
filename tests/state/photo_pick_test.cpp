/*
 * Runs take_picked_photo on real files in a temporary folder, with callbacks that record what it
 * does. A readable picture goes to the store and back to the caller. A file that can't be decoded
 * never reaches the store, and a store that fails leaves the caller without a picture; both are
 * logged with a reason and told to the user.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/picker/picker.h"
#include "platform/picture/picture.h"
#include "state/photo_pick.h"
#include "support/fixture.h"

namespace quillo::testing {
namespace {

// What a screen saw of one take: its log lines, its messages, the pictures its store was given.
struct Seen {
  std::vector<std::string> lines, said;
  std::vector<int> stored_widths;
};

PhotoTake take(Seen& seen, bool store_ok) {
  // The callbacks keep a reference to `seen`, so it must outlive the PhotoTake; store_ok is a
  // parameter and is therefore copied.
  return {"<quillo>not a picture: ", "<quillo>not saved: ",
          [&](const std::string& l) { seen.lines.push_back(l); },
          [&](const std::string& m) { seen.said.push_back(m); },
          [&seen, store_ok](const Picture& p, std::string* error) {
            seen.stored_widths.push_back(p.width);
            if (!store_ok) *error = "disk full";
            return store_ok;
          }};
}

TEST(PhotoPick, ThePictureReachesTheStoreAndTheCallerOrEachFailureIsLoggedWithItsReasonAndSaid) {
  TempDir dir;
  const std::string photo = dir.path() + "/a.png";
  Picture pic;
  pic.width = 30;
  pic.height = 20;
  // Four bytes per pixel, 2400 in all.
  pic.rgba.assign(30 * 20 * 4, 200);
  ASSERT_TRUE(save_png(photo, pic));
  // The name says picture, the content doesn't, so the failure has to come from decoding.
  const std::string junk = dir.path() + "/b.jpg";
  std::ofstream(junk) << "not a picture";
  ScriptedImagePicker picker;

  {
    Seen seen;
    const auto got = take_picked_photo(picker, photo, take(seen, true));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 30);
    EXPECT_EQ(seen.stored_widths, std::vector<int>{30});
    EXPECT_TRUE(seen.lines.empty());
    EXPECT_TRUE(seen.said.empty());
  }
  {
    Seen seen;
    EXPECT_FALSE(take_picked_photo(picker, junk, take(seen, true)));
    EXPECT_TRUE(seen.stored_widths.empty()) << "nothing is written for a file that is no picture";
    ASSERT_EQ(seen.lines.size(), 1u);
    EXPECT_EQ(seen.lines[0].rfind("<quillo>not a picture: ", 0), 0u);
    // A line longer than its prefix proves a reason was added, without fixing the decoder's
    // wording.
    EXPECT_GT(seen.lines[0].size(), std::string("<quillo>not a picture: ").size()) << "with the reason";
    EXPECT_EQ(seen.said, std::vector<std::string>{kPhotoNotReadable});
  }
  {
    Seen seen;
    EXPECT_FALSE(take_picked_photo(picker, photo, take(seen, false)));
    EXPECT_EQ(seen.lines, std::vector<std::string>{"<quillo>not saved: disk full"});
    EXPECT_EQ(seen.said, std::vector<std::string>{kPhotoNotSaved});
  }
}

}  // namespace
}  // namespace quillo::testing
