// The user record files: save and load through the real file, the user id and the file name it
// gives, the listing of the device's users, the cleared app state, and what happens to the files
// when a write fails or a file is not a record.

#include <random>
#include <set>

#include "platform/text/utf8.h"
#include "state_fixture.h"

namespace quillo {
namespace {

using namespace state_test;

std::set<std::string> listed(const DataModel& m) {
  std::set<std::string> ids;
  for (const Text& u : m.users)
    if (u) ids.insert(*u);
  return ids;
}

void touch(const std::string& path) { write_bytes(path, Bytes{'x'}); }

// ----- save and load

TEST_F(StateTest, SaveWritesTheRecordAndLoadReadsItBack) {
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");
  fill_progress(m());
  const PlayerData saved = current();

  fc->Save("");
  f->frames(1);
  EXPECT_EQ(scene_name(), "screen");  // an empty scene name stays
  EXPECT_EQ(fc->meu_id, "20241234");
  EXPECT_TRUE(f->log.has("VAMOS SALVAR OS DADOS!! >" + data("userinfo_20241234.dat")));
  EXPECT_TRUE(f->log.has(">>>>>>>> MV FEITAS: 5"));
  EXPECT_EQ(record_in("userinfo_20241234.dat"), saved);
  EXPECT_FALSE(fs::exists(data("userinfo_20241234.dat.tmp")));

  DataModel::reset();
  m().matricula = std::string("20241234");
  fc->Load();
  EXPECT_TRUE(f->log.has("<quillo>LOAD no FILE: " + data("userinfo_20241234.dat")));
  EXPECT_EQ(current(), saved);
  EXPECT_TRUE(m().logado);
  EXPECT_TRUE(f->log.has("<quillo>PEGUEI OS DADOS: 20241234"));

  fc->Save("menu");
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
}

TEST_F(StateTest, LoadWithoutAFileChangesNothing) {
  m().matricula = std::string("nobody");
  fill_progress(m());
  const PlayerData before = current();
  fc->Load();
  EXPECT_EQ(current(), before);
  EXPECT_FALSE(m().logado);
}

TEST_F(StateTest, LoadReadsTheFilesOfTheOtherWriter) {
  for (const std::string name :
       {"email_user", "null_ids_progress", "vocab_items", "cleared_totals_zero", "short_clicks", "tail_after_end"}) {
    SCOPED_TRACE(name);
    const Bytes raw = read_bytes(fixture_path(name + ".dat"));
    const PlayerData expected = player_data_from_json(
        nlohmann::json::parse(read_bytes(fixture_path(name + ".json"))));
    DataModel::reset();
    m().matricula = expected.matricula;
    m().email = expected.email;
    write_bytes(fc->record_path(user_id(m())), raw);

    fc->Load();
    EXPECT_EQ(current(), expected);  // short_clicks: mv_clicks takes the record's 5 elements
    EXPECT_TRUE(m().logado);
  }
}

TEST_F(StateTest, SaveReplacesTheWholeFileWithoutAnOldTail) {
  m().matricula = std::string("ana");
  m().PlayerCards_Array = std::string(4000, 'x');
  fc->Save("");
  const auto long_size = fs::file_size(data("userinfo_ana.dat"));
  m().PlayerCards_Array = std::string("[]");
  fc->Save("");
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat")), write_record(current()));
  EXPECT_LT(fs::file_size(data("userinfo_ana.dat")), long_size);
}

TEST_F(StateTest, AFailedSaveKeepsTheOldRecordWholeAndStillOpensTheScene) {
  m().matricula = std::string("ana");
  fill_progress(m());
  fc->Save("");
  const Bytes old_file = read_bytes(data("userinfo_ana.dat"));

  // A folder where the temporary file must go: the write fails before the record is touched.
  fs::create_directory(data("userinfo_ana.dat.tmp"));
  m().ww_feitas = 4;
  m().PlayerCards_Array = std::string("[]");
  fc->Save("menu");
  EXPECT_TRUE(f->log.contains("<quillo>ERRO ao salvar: "));
  EXPECT_FALSE(fc->last_save_ok);
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat")), old_file);
  EXPECT_EQ(record_in("userinfo_ana.dat").ww_feitas, 2);
  EXPECT_EQ(m().ww_feitas, 4);  // the app state keeps the new progress for the next Save
  // The student is told, and the screen moves on once the message is closed.
  f->frames(5);
  EXPECT_EQ(scene_name(), "screen");
  EXPECT_TRUE(box().active());
  EXPECT_EQ(box_text(), FunctionsClass::kMsgNotSaved);
  f->run("tap Canvas/popUp_Box/ok");
  f->frames(2);
  EXPECT_EQ(scene_name(), "menu");

  // Staying on the screen: the message, and the next Save that works writes everything.
  ASSERT_TRUE(f->engine->open_now("screen"));
  fc = f->scene().find_component_of<FunctionsClass>();
  fc->Save("");
  EXPECT_TRUE(box().active());
  fs::remove(data("userinfo_ana.dat.tmp"));
  fc->Save("");
  EXPECT_TRUE(fc->last_save_ok);
  EXPECT_EQ(record_in("userinfo_ana.dat"), current());
}

// ----- records that cannot be read

TEST_F(StateTest, AnUnreadableRecordIsPutAsideAndNeverOverwritten) {
  const Bytes damaged = read_bytes(fixture_path("damaged_truncated.dat"));
  write_bytes(data("userinfo_ana.dat"), damaged);
  m().matricula = std::string("ana");
  fill_progress(m());
  const PlayerData before = current();

  fc->Load();
  EXPECT_EQ(current(), before);
  EXPECT_FALSE(m().logado);
  EXPECT_TRUE(f->log.contains("<quillo>Registro ILEGIVEL: " + data("userinfo_ana.dat")));
  EXPECT_FALSE(fs::exists(data("userinfo_ana.dat")));
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat.damaged")), damaged);

  fc->GetUsers();
  EXPECT_TRUE(listed(m()).empty());

  fc->Save("");
  EXPECT_EQ(record_in("userinfo_ana.dat"), before);
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat.damaged")), damaged);

  // A second damaged file does not replace the first one put aside.
  const Bytes other = {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd'};
  write_bytes(data("userinfo_ana.dat"), other);
  fc->Load();
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat.damaged")), damaged);
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat.damaged.1")), other);
  EXPECT_EQ(current(), before);
}

// ----- the user id and its file

TEST_F(StateTest, TheUserIdNamesTheRecordFile) {
  struct Case {
    Text matricula, email;
    const char* file;
  };
  const Case cases[] = {
      {"20241234", "ana@escola.test", "userinfo_20241234.dat"},
      {"12", "ana@escola.test", "userinfo_12.dat"},             // 2 characters are enough
      {"NULL", "ana@escola.test", "userinfo_ana@escola.test.dat"},
      {"7", "ana@escola.test", "userinfo_ana@escola.test.dat"},  // 1 character is not
      {"é", "ana@escola.test", "userinfo_ana@escola.test.dat"},  // 1 character in 2 bytes
      {std::nullopt, "Joana Prado", "userinfo_Joana Prado.dat"},
      {"NULL", "NULL", "userinfo_NULL.dat"},
      {"", std::nullopt, "userinfo_.dat"},  // nobody signed in yet
      {"1", "", "userinfo_.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    m().matricula = c.matricula;
    m().email = c.email;
    fc->Save("");
    EXPECT_TRUE(fs::exists(data(c.file)));
    EXPECT_EQ(fc->meu_id, std::string(c.file).substr(9, std::string(c.file).size() - 13));
    fs::remove(data(c.file));
  }
}

TEST_F(StateTest, FileNamesStayInsideTheDataFolderAndListBackToTheirIds) {
  struct Case {
    std::string id;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"a/b", "userinfo_a%2Fb.dat"},
      {"..", "userinfo_...dat"},
      {"../../etc/passwd", "userinfo_..%2F..%2Fetc%2Fpasswd.dat"},
      {"a\\b", "userinfo_a%5Cb.dat"},
      {"100%", "userinfo_100%25.dat"},
      {"%2F", "userinfo_%252F.dat"},
      {"line\nbreak", "userinfo_line%0Abreak.dat"},
      {std::string("nul\0tab\t\x7f", 9), "userinfo_nul%00tab%09%7F.dat"},
      {"ana.silva@escola.com.br", "userinfo_ana.silva@escola.com.br.dat"},
      {"João Grão 😀", "userinfo_João Grão 😀.dat"},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(record_file_name(c.id), c.file);
    const fs::path path = fc->record_path(c.id);
    EXPECT_EQ(path.parent_path(), fs::path(f->data.path()));
    EXPECT_EQ(path.filename(), c.file);
    EXPECT_EQ(decode_file_id(c.file.substr(9, c.file.size() - 13)), c.id);
    m().matricula = c.id;
    fc->Save("");
    EXPECT_TRUE(fs::is_regular_file(path));
    ids.insert(c.id);
  }
  EXPECT_EQ(record_file_name(std::nullopt), "userinfo_.dat");
  EXPECT_EQ(record_file_name(std::string()), "userinfo_.dat");

  fc->GetUsers();
  EXPECT_EQ(listed(m()), ids);
  EXPECT_EQ(fc->i, static_cast<int>(cases.size()));
}

TEST_F(StateTest, AnIdWithSeparatorsCannotWriteOutsideTheDataFolder) {
  // Were the id pasted in as it is, "userinfo_/../../<name>.dat" would land beside the data folder.
  fs::create_directory(data("userinfo_"));
  const std::string name = "quillo-escape-" + std::to_string(std::random_device{}());
  const fs::path outside = fs::path(f->data.path()).parent_path() / (name + ".dat");
  m().matricula = "/../../" + name;
  fc->Save("");
  EXPECT_FALSE(fs::exists(outside));
  fs::remove(outside);
  EXPECT_TRUE(fs::is_regular_file(data("userinfo_%2F..%2F..%2F" + name + ".dat")));
}

TEST_F(StateTest, IdsTooLongForAFileNameGetAStableShortNameThatListsAndLoadsBack) {
  std::string emoji;
  for (int k = 0; k < 64; ++k) emoji += "😀";  // a 64-character e-mail name of 256 bytes
  const std::string tail_only_differs = std::string(300, 'b');
  struct Case {
    std::string id;
    bool shortened;
  };
  const std::vector<Case> cases = {
      {emoji + "@quillo.test", true},
      {"a" + std::string(100, '/'), true},  // the cut falls inside an escape
      {tail_only_differs + "1", true},
      {tail_only_differs + "2", true},
      // Names stay within 251 bytes, so that the writer's "<name>.tmp" fits in 255.
      {std::string(251 - 13, 'c'), false},
      {std::string(251 - 12, 'c'), true},
  };
  std::set<std::string> names, ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.substr(0, 20));
    const std::string name = record_file_name(c.id);
    EXPECT_LE(name.size(), 251u);
    EXPECT_EQ(name, record_file_name(c.id));
    names.insert(name);
    ids.insert(c.id);
    if (c.shortened) {
      // The start of the escaped id, never cut inside a character or an escape, then the hash.
      const std::string head = name.substr(9, name.size() - 9 - 21);
      EXPECT_EQ(head, text::sanitize(head));
      EXPECT_TRUE(record_file_name(c.id + "x").starts_with("userinfo_" + head));
      const size_t pct = head.rfind('%');
      EXPECT_TRUE(pct == std::string::npos || pct + 3 <= head.size()) << head.substr(head.size() - 4);
      EXPECT_EQ(name[name.size() - 21], '~');
    } else {
      EXPECT_EQ(name, "userinfo_" + c.id + ".dat");
    }
    DataModel::reset();
    m().email = c.id;
    m().mv_feitas = static_cast<int32_t>(c.id.size());
    fc->Save("");
    EXPECT_TRUE(fs::is_regular_file(data(name)));
    EXPECT_FALSE(f->log.contains("ERRO ao salvar"));
  }
  EXPECT_EQ(names.size(), cases.size());
  // A device keeps these names from one version to the next.
  EXPECT_EQ(record_file_name(emoji + "@quillo.test"),
            "userinfo_" + emoji.substr(0, 220) + "~221e1f0402ab938d.dat");

  DataModel::reset();
  fc->GetUsers();
  EXPECT_EQ(listed(m()), ids);
  for (const std::string& id : ids) {
    DataModel::reset();
    m().email = id;
    fc->Load();
    EXPECT_TRUE(m().logado);
    EXPECT_EQ(m().mv_feitas, static_cast<int32_t>(id.size()));
  }
}

TEST_F(StateTest, ARecordNamedByOtherSoftwareIsReadByTheNameTheListingFound) {
  // Another writer does not escape '%': our own name for the id would be "userinfo_50%25off.dat".
  PlayerData r = current();
  r.matricula = std::string("NULL");
  r.email = std::string("50%off");
  r.mv_feitas = 7;
  write_bytes(data("userinfo_50%off.dat"), write_record(r));
  fc->GetUsers();
  ASSERT_EQ(listed(m()), std::set<std::string>{"50%off"});

  DataModel::reset();
  m().matricula = std::string("NULL");
  m().email = std::string("50%off");
  fc->Load();
  EXPECT_TRUE(m().logado);
  EXPECT_EQ(m().mv_feitas, 7);
  EXPECT_TRUE(f->log.has("<quillo>LOAD no FILE: " + data("userinfo_50%off.dat")));
  // Saved into the same file, so the student is not listed twice.
  m().mv_feitas = 8;
  fc->Save("");
  EXPECT_EQ(record_in("userinfo_50%off.dat").mv_feitas, 8);
  EXPECT_FALSE(fs::exists(data("userinfo_50%25off.dat")));
}

// ----- the user list

TEST_F(StateTest, GetUsersListsTheRecordFiles) {
  for (const char* name : {"userinfo_ab.dat", "userinfo_a.dat", "userinfo_.dat", "other.dat", "userinfo_x.txt",
                           "userinfo_ana@escola.test.dat", "userinfo_b%2Fc.dat", "userinfo_old.dat.damaged",
                           "userinfo_\xff\xfe.dat"})
    touch(data(name));
  fs::create_directory(data("userinfo_folder.dat"));
  m().users[60] = std::string("kept");

  fc->GetUsers();
  EXPECT_EQ(listed(m()), (std::set<std::string>{"ab", "a", "ana@escola.test", "b/c", "kept"}));
  EXPECT_EQ(fc->i, 4);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(m().users[static_cast<size_t>(k)]) << k;  // from slot 0 upward
  EXPECT_TRUE(f->log.has("<quillo>ENTREI NO GET USERS..."));
  EXPECT_EQ(f->log.count("<quillo> Arquivo INVALIDO!!!"), 1u);  // userinfo_.dat
  EXPECT_TRUE(f->log.contains("not valid UTF-8"));
  EXPECT_TRUE(f->log.has("<quillo>>ab.dat==>6"));
  EXPECT_TRUE(f->log.has("<quillo>>ab<"));
}

TEST_F(StateTest, GetUsersStopsAtOneHundred) {
  std::set<std::string> all;
  for (int k = 0; k < 105; ++k) {
    const std::string id = "u" + std::to_string(1000 + k);
    touch(data("userinfo_" + id + ".dat"));
    all.insert(id);
  }
  fc->GetUsers();
  const std::set<std::string> ids = listed(m());
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_TRUE(std::includes(all.begin(), all.end(), ids.begin(), ids.end()));
  EXPECT_EQ(fc->i, 100);
}

// ----- log-out

TEST_F(StateTest, LimpaDadosClearsTheAppStateAndTouchesNoFile) {
  m().matricula = std::string("ana");
  m().email = std::string("ana@escola.test");
  m().logado = true;
  m().id_list = 6;
  m().ww_selo2 = m().ww_selo4 = true;
  fill_progress(m());
  m().users[0] = std::string("ana");
  m().users[99] = std::string("zé");
  m().DB_Array = nlohmann::json::array({1, 2});
  m().clicks = 9;
  const auto clicks_array = m().mv_clicks;
  fc->Save("");
  const Bytes file = read_bytes(data("userinfo_ana.dat"));

  fc->LimpaDados();
  DataModel expected;
  expected.ww_total = expected.ar_total = expected.mv_total = 0;
  expected.email.reset();
  expected.PlayerCards_Array.reset();
  expected.mv_clicks = clicks_array;
  EXPECT_EQ(current(), from_app_state(expected));
  EXPECT_FALSE(m().logado);
  EXPECT_EQ(m().id_list, 0);
  EXPECT_EQ(m().matricula, std::string());
  EXPECT_EQ(listed(m()), std::set<std::string>{});
  EXPECT_EQ(m().projectName, std::string("userinfo_"));
  EXPECT_EQ(m().DB_Array, nlohmann::json::array({1, 2}));
  EXPECT_EQ(m().clicks, 9);
  EXPECT_EQ(m().mv_clicks, clicks_array);  // the same shared array
  EXPECT_EQ(read_bytes(data("userinfo_ana.dat")), file);
}

}  // namespace
}  // namespace quillo
