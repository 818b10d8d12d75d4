// The temporary files that interrupted saves leave in the data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "support/fixture.h"

namespace quillo::testing {
namespace {

TEST(DataFolder, AbandonedTemporariesGoAndOneBeingWrittenStays) {
  TempDir dir;
  Files files(dir.path(), "");
  for (const char* name : {"userinfo_ana.dat.tmp", "userImg_1.jpg.tmp", "writing.jpg.tmp", "userImg_1.jpg", "tmp"})
    std::ofstream(dir.path() + "/" + name) << "x";
  // A save still in progress holds its file locked, as write_atomic does.
  const int held = ::open((dir.path() + "/writing.jpg.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto removed = files.remove_abandoned_temporaries();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"userImg_1.jpg.tmp", "userinfo_ana.dat.tmp"}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/writing.jpg.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/userImg_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/tmp"));
  ::close(held);
  EXPECT_EQ(files.remove_abandoned_temporaries(), (std::vector<std::string>{"writing.jpg.tmp"}));
  // A finished save leaves no temporary file behind.
  ASSERT_TRUE(files.write_atomic(dir.path() + "/new.dat", {1, 2, 3}));
  EXPECT_TRUE(files.remove_abandoned_temporaries().empty());
}

}  // namespace
}  // namespace quillo::testing
