// End to end: malformed UTF-8 typed into the app's forms. The headless app takes it, shows and
// stores U+FFFD where each ill-formed part stood, and goes on; nothing half-made stays behind.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "support/fixture.h"
#include "vocabulary/store.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

const std::string kBin = QUILLO_BINARY_DIR;
const std::string kFffd = "\xEF\xBF\xBD";
// A surrogate, an overlong "/" and a code point above U+10FFFF, between letters.
const std::string kTyped = "a\xED\xA0\x80" "b\xE0\x80\xAF" "c\xF4\x90\x80\x80" "d";
const std::string kShown = "a" + kFffd + kFffd + kFffd + "b" + kFffd + kFffd + kFffd + "c" + kFffd + kFffd + kFffd +
                           kFffd + "d";

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct MalformedText : ::testing::Test {
  MalformedText() {
    fs::create_directories(data());
    // No school answers here: port 9 is closed on loopback, so requests fail at once.
    std::ofstream(dir.path() + "/settings.json")
        << R"({ "school_server_host": "http://127.0.0.1:9", "directory_host": "http://127.0.0.1:9" })";
  }
  std::string data() const { return dir.path() + "/data"; }
  // Runs the headless app on script lines; its exit code.
  int run(const std::vector<std::string>& lines) {
    const std::string script = dir.path() + "/script.txt";
    {
      std::ofstream out(script, std::ios::binary);
      for (const auto& l : lines) out << l << '\n';
    }
    const std::string cmd = kBin + "/quillo --headless --quiet --screen 1080x1920 --seed 7 --data " + data() +
                            " --settings " + dir.path() + "/settings.json --out " + dir.path() + "/shots --script " +
                            script + " > " + dir.path() + "/out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  std::string output() const { return read_file(dir.path() + "/out.txt"); }
  testing::TempDir dir;
};

TEST_F(MalformedText, TheEmailFormSendsAndCountsWhatWasTyped) {
  const int code = run({"wait 3.2", "tap @selectusers.GotoLogin", "wait network", "tap Canvas/tela_inicial/link_email",
                        "tap @login_intro.GotoTela2", "type $login_intro.email " + kTyped,
                        "expect text $login_intro.email " + kShown, "wait network",
                        "expect visible Canvas/popUp_Box", "tap @FunctionsClass.Ok_msgClick",
                        "expect hidden Canvas/popUp_Box"});
  ASSERT_EQ(code, 0) << output();
  // Every event line is JSON again, the address as the form showed it.
  std::istringstream events(read_file(data() + "/analytics.jsonl"));
  std::vector<nlohmann::json> sent;
  for (std::string line; std::getline(events, line);) sent.push_back(nlohmann::json::parse(line));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1]["event"], "ValidaLoginVORNA");
  EXPECT_EQ(sent[1]["data"]["email"], kShown + "@quillo.test");
}

TEST_F(MalformedText, TheAddWordFormStoresTheWordWithItsPhotoAndLeavesNothingElse) {
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  j["PlayerCards_Array"] = "";
  const auto bytes = write_record(player_data_from_json(j));
  const std::string record = data() + "/userinfo_carla@quillo.test.dat";
  std::ofstream(record, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const int code =
      run({"wait 3.2", "tap user0", "expect scene menu", "tap Canvas/grid/btn1", "tap grp0",
           "expect scene classroomObjects", "tap item13", "expect visible Canvas/pop_form", "tap Canvas/pop_form/foto",
           "picker " + std::string(QUILLO_TEST_DATA) + "/vocabulary/photo.jpg",
           "type Canvas/pop_form/palavra " + kTyped, "tap Canvas/pop_form/ok", "expect scene classroomObjects",
           "expect text foto13/texto " + kShown});
  ASSERT_EQ(code, 0) << output();
  const std::string saved = read_file(record);
  const auto r = read_record(std::vector<uint8_t>(saved.begin(), saved.end()));
  ASSERT_TRUE(r) << r.error();
  const auto items = JsonHelper::FromJson(shown(r.value().PlayerCards_Array));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().texto, kShown);
  // The data folder holds the record, the app's own files (the category file's copy "db", the
  // menu's progress notes) and the item's two photos: no more.
  const std::set<std::string> expected = {"userinfo_carla@quillo.test.dat", "quillo.log", "analytics.jsonl", "db",
                                          "notes_carla@quillo.test.json",
                                          items->front().imagem + ".jpg", items->front().imagem + "_GD.jpg"};
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(data())) found.insert(e.path().filename().string());
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace quillo
