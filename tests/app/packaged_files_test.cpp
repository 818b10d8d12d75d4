// Ready for the phone: scene documents come through the packaged-asset reader, and the data
// folder from SDL's preference path.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied at once, because setenv may invalidate the pointer from getenv. An unset variable
    // leaves old_ without a value, which the destructor tells apart from one set to an empty
    // string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Not a copy: the name must outlive this object, as the literals passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, IsSdlsPreferencePathUnderXdgDataHome) {
  testing::TempDir home;
  EnvVar xdg("XDG_DATA_HOME", home.path().c_str());
  EXPECT_EQ(Files::default_data_dir(), home.path() + "/quillo");
}

TEST(DataFolder, AnEmptyXdgDataHomeMeansTheHomeFolderNotTheRoot) {
  testing::TempDir home;
  EnvVar xdg("XDG_DATA_HOME", "");
  // HOME is replaced too, so the expected path does not depend on who runs the test.
  EnvVar h("HOME", home.path().c_str());
  EXPECT_EQ(Files::default_data_dir(), home.path() + "/.local/share/quillo");
}

struct MissingDocument {
  const char* document;
  const char* error;
};

class SceneDocuments : public ::testing::TestWithParam<MissingDocument> {};

TEST_P(SceneDocuments, AreReadByAssetNameAndRefusedClearly) {
  testing::TempDir root;
  // One level below the root, so ../b.json points at a file that really exists and its absence
  // cannot be the reason for refusing it.
  const std::string assets = root.path() + "/package";
  std::filesystem::create_directories(assets + "/scenes");
  std::ofstream(assets + "/scenes/a.json") << R"({ "scene": "a", "build_index": 0, "views": [ { "name": "Canvas" } ] })";
  // A document beside the assets folder, which no asset name may reach.
  std::ofstream(root.path() + "/b.json") << R"({ "scene": "b", "build_index": 1, "views": [ { "name": "Canvas" } ] })";
  testing::EngineFixture f({{"a", 0, "scenes/a.json"}, {"b", 1, GetParam().document}}, {1080, 1920}, assets);
  EXPECT_TRUE(f.engine->open_now("a")) << f.engine->last_error();
  EXPECT_FALSE(f.engine->open_now("b"));
  // rfind at 0 tests for a prefix, so a case can leave the end of its message open, as
  // scenes/none.json does.
  EXPECT_EQ(f.engine->last_error().rfind(GetParam().error, 0), 0u) << f.engine->last_error();
  // A refused document leaves the scene that was open in place.
  EXPECT_EQ(f.scene().name(), "a");
}

// The cases are named case0 to case2, since a path is not a valid test name in GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneDocuments,
    ::testing::Values(MissingDocument{"../b.json", "../b.json: cannot open the scene document (not an asset name: ../b.json)"},
                      MissingDocument{"scenes/none.json", "scenes/none.json: cannot open the scene document (cannot open "},
                      MissingDocument{"", ": cannot open the scene document (not an asset name: )"}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace quillo
