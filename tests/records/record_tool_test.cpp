// The quillo-record tool, run as a program: dump, write, exit codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "record_test_support.h"

namespace quillo {
namespace {

using namespace record_test;
namespace fs = std::filesystem;

const std::string kTool = std::string(QUILLO_BINARY_DIR) + "/tools/record/quillo-record";

struct ToolRun {
  // -1 lies outside the 0 to 255 range of exit statuses, so a run that did not exit normally
  // cannot match an expected code.
  int code = -1;
  std::string out;
  std::string err;
};

class RecordTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so a missing binary is reported once
    // instead of as a string of odd exit codes.
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built (ninja quillo_record)";
    std::random_device rd;
    // The random number keeps simultaneous runs of the same test in separate folders.
    dir_ = fs::temp_directory_path() / ("quillo-record-test-" + std::to_string(rd()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir_, ec);
  }

  // Inside single quotes the shell takes every character literally except the quote itself, which
  // is written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
  static std::string quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  // Runs the tool with `args` (already quoted), `input` on stdin.
  ToolRun run(const std::string& args, const std::string& input = "") {
    // Each call reuses these three names and truncates them, so a test must take what it needs
    // from one ToolRun, not from the files of an earlier run.
    const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    // The unnamed stream is destroyed at the end of the statement, which flushes the input before
    // the shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd = std::string(QUILLO_TOOL_RUNNER " ") + quote(kTool) + " " + args + " <" + quote(in.string()) + " >" + quote(out.string()) +
                            " 2>" + quote(err.string());
    const int status = std::system(cmd.c_str());
    ToolRun r;
    // std::system returns a wait status, not the exit code, so it has to be unpacked first.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out.string());
    r.err = read_text(err.string());
    return r;
  }

  fs::path dir_;
};

TEST_F(RecordTool, DumpPrintsTheFixturesJson) {
  for (const auto& name : readable_fixtures()) {
    const ToolRun r = run("dump " + quote(data_path(name + ".dat")));
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    // The comparison is on exact text, so key order and spacing count too.
    EXPECT_EQ(r.out, fixture_json_text(name)) << name;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RecordTool, DumpRefusesADamagedFile) {
  const ToolRun r = run("dump " + quote(data_path("damaged_truncated.dat")));
  EXPECT_EQ(r.code, 1);
  // Nothing may reach stdout before the damage is noticed, or a caller could take partial JSON for
  // a result.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
}

TEST_F(RecordTool, DumpOfAMissingFileFails) {
  const ToolRun r = run("dump " + quote((dir_ / "nope.dat").string()));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST_F(RecordTool, WriteMakesTheDotNetBytes) {
  for (const auto& name : readable_fixtures()) {
    const fs::path target = dir_ / (name + ".dat");
    const ToolRun r = run("write " + quote(target.string()), fixture_json_text(name));
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
    Bytes expected = fixture(name);
    const Bytes written = read_file(target.string());
    // For this fixture only as many leading bytes are compared as write produced.
    if (name == "tail_after_end") expected.resize(written.size());
    EXPECT_EQ(written, expected) << name;
    // And dump reads it back to the same JSON.
    EXPECT_EQ(run("dump " + quote(target.string())).out, fixture_json_text(name));
  }
}

TEST_F(RecordTool, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "userinfo_x.dat";
  {
    std::ofstream o(target, std::ios::binary);
    const Bytes longer = fixture("tail_after_end");
    o.write(reinterpret_cast<const char*>(longer.data()), static_cast<std::streamsize>(longer.size()));
  }
  ASSERT_EQ(run("write " + quote(target.string()), fixture_json_text("short_clicks")).code, 0);
  EXPECT_EQ(read_file(target.string()), fixture("short_clicks"));
  size_t files = 0;
  // Matching on part of the name also counts a leftover such as .userinfo_x.dat.tmp-a1B2c3, which
  // would make the total 2.
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find("userinfo_x") != std::string::npos) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(RecordTool, WriteRemovesTheTemporaryFilesOfInterruptedWritesOnly) {
  const fs::path target = dir_ / "userinfo_x.dat";
  // Left by writes that were killed; one other is still being written (its file is locked).
  const fs::path abandoned1 = dir_ / ".userinfo_x.dat.tmp-a1B2c3", abandoned2 = dir_ / ".userinfo_x.dat.tmp-Zz9yX8";
  const fs::path in_progress = dir_ / ".userinfo_x.dat.tmp-q7W8e9", other_file = dir_ / ".userinfo_y.dat.tmp-a1B2c3";
  for (const fs::path& p : {abandoned1, abandoned2, in_progress, other_file}) std::ofstream(p) << "partial";
  // flock belongs to the open file description, so the tool's own open of this path conflicts with
  // the lock held here.
  const int held = ::open(in_progress.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // The descriptor must stay open until this run returns, because closing it releases the lock.
  const ToolRun r = run("write " + quote(target.string()), fixture_json_text("email_user"));
  ::close(held);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(target.string()), fixture("email_user"));
  EXPECT_FALSE(fs::exists(abandoned1));
  EXPECT_FALSE(fs::exists(abandoned2));
  EXPECT_TRUE(fs::exists(in_progress));
  EXPECT_TRUE(fs::exists(other_file));  // another record's
  EXPECT_NE(r.err.find("left by an interrupted write"), std::string::npos) << r.err;
}

TEST_F(RecordTool, WriteAcceptsIndentedJson) {
  const fs::path target = dir_ / "a.dat";
  // Parsing and dumping again changes the line breaks and sorts the keys, yet the bytes written
  // must stay the same.
  const std::string indented = nlohmann::json::parse(fixture_json_text("vocab_items")).dump(4);
  ASSERT_EQ(run("write " + quote(target.string()), indented).code, 0);
  EXPECT_EQ(read_file(target.string()), fixture("vocab_items"));
}

TEST_F(RecordTool, BadJsonFailsAndLeavesTheFileAlone) {
  const fs::path target = dir_ / "keep.dat";
  {
    std::ofstream o(target, std::ios::binary);
    o << "old";
  }
  const ToolRun syntax = run("write " + quote(target.string()), "{\"matricula\": ");
  EXPECT_EQ(syntax.code, 1);
  EXPECT_NE(syntax.err.find("bad JSON"), std::string::npos) << syntax.err;

  nlohmann::json j = nlohmann::json::parse(fixture_json_text("email_user"));
  // The text is still valid JSON, so this run gets past the parser and fails on the absent key.
  j.erase("ww_selo3");
  const ToolRun missing = run("write " + quote(target.string()), j.dump());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("missing key \"ww_selo3\""), std::string::npos) << missing.err;

  // Parsing afresh brings the erased key back, leaving the wrong type as the only fault.
  j = nlohmann::json::parse(fixture_json_text("email_user"));
  j["mv_clicks"] = "none";
  const ToolRun wrong = run("write " + quote(target.string()), j.dump());
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("\"mv_clicks\" must be an array"), std::string::npos) << wrong.err;

  // One check covers all three refused writes, since any of them could have replaced the content.
  EXPECT_EQ(read_text(target.string()), "old");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find("keep") != std::string::npos) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(RecordTool, WriteIntoAMissingFolderFails) {
  const ToolRun r = run("write " + quote((dir_ / "no" / "such" / "x.dat").string()), fixture_json_text("email_user"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot create a temporary file"), std::string::npos) << r.err;
}

TEST_F(RecordTool, UsageErrors) {
  // In order: no command, no file, an unknown command, one argument too many, and write without
  // its file. These give 2, while failures on data or files give 1.
  for (const std::string& args : {std::string(""), std::string("dump"), std::string("frobnicate x.dat"),
                                 std::string("dump a b"), std::string("write")}) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 2) << "args: " << args;
    EXPECT_NE(r.err.find("usage: quillo-record dump FILE"), std::string::npos) << "args: " << args;
  }
  const ToolRun help = run("--help");
  EXPECT_EQ(help.code, 0);
  // Requested help goes to stdout, whereas the usage text after a mistake goes to stderr.
  EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace quillo
