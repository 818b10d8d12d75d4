// The user record: PlayerData, its JSON form, the app state copy, and the MS-NRBF reader and
// writer against the files that the .NET serializer wrote (tests/data/records).

#include <gtest/gtest.h>

#include <functional>

#include "record_test_support.h"
#include "app/state_fields.h"
#include "state/DataModel.h"

namespace quillo {
namespace {

using namespace record_test;

// ----- PlayerData

TEST(PlayerData, NewRecordHasZerosAndAbsentTexts) {
  const PlayerData r;
  // The member table pairs each name with a pointer to member, and kind tells which of the
  // pointers to use. A new record's array has 28 zeros rather than being empty.
  for (const auto& m : player_data_members()) {
    switch (m.kind) {
      case PlayerDataMember::Kind::Text: EXPECT_FALSE((r.*m.text).has_value()) << m.name; break;
      case PlayerDataMember::Kind::Int32: EXPECT_EQ(r.*m.int32, 0) << m.name; break;
      case PlayerDataMember::Kind::Bool: EXPECT_FALSE(r.*m.boolean) << m.name; break;
      case PlayerDataMember::Kind::Int32Array: EXPECT_EQ(r.*m.array, std::vector<int32_t>(28, 0)); break;
    }
  }
}

TEST(PlayerData, FiftyOneMembersInRecordOrder) {
  const auto members = player_data_members();
  ASSERT_EQ(members.size(), 51u);
  std::vector<std::string> expected = {"matricula", "email", "localidade", "ww_selo1", "ww_selo2", "ww_selo3",
                                       "ww_selo4", "my_photo", "ultima_rotacao", "PlayerCards_Array", "ww_feitas",
                                       "ww_total", "ww_tempoA", "ww_tempoB", "ww_tempoC", "ww_tempoD", "ar_feitas",
                                       "ar_total", "ar_tempoA", "ar_tempoB", "mv_feitas", "mv_total"};
  for (int k = 0; k < 28; ++k) expected.push_back("mv_tempo" + DataModel::mv_letter(k));
  expected.push_back("mv_clicks");
  for (size_t k = 0; k < members.size(); ++k) EXPECT_EQ(members[k].name, expected[k]) << k;
}

TEST(PlayerData, FromAppStateCopiesEveryRecordField) {
  DataModel m;
  // The text "NULL" is a real four-character value and must stay distinct from an absent text,
  // which is nullopt.
  m.matricula = "NULL";
  m.email = std::nullopt;
  m.localidade = 4;
  m.ww_selo3 = true;
  m.my_photo = "foto.jpg";
  m.ultima_rotacao = 90;
  m.PlayerCards_Array = std::nullopt;
  m.ww_total = 0;
  // Index 0 is the member mv_tempoA, 25 is mv_tempoZ and 27 is mv_tempoAB, so the three cover both
  // ends of the single letters and a two-letter name.
  m.mv_tempo(0) = 11;
  m.mv_tempo(25) = 26;
  m.mv_tempo(27) = 28;
  (*m.mv_clicks)[3] = 9;
  const PlayerData r = from_app_state(m);
  EXPECT_EQ(r.matricula, Text("NULL"));
  EXPECT_FALSE(r.email.has_value());
  EXPECT_EQ(r.localidade, 4);
  EXPECT_TRUE(r.ww_selo3);
  EXPECT_FALSE(r.ww_selo1);
  EXPECT_EQ(r.my_photo, Text("foto.jpg"));
  EXPECT_EQ(r.ultima_rotacao, 90);
  EXPECT_FALSE(r.PlayerCards_Array.has_value());
  EXPECT_EQ(r.ww_total, 0);
  // ar_total and mv_total are not set above; 2 and 28 are what a new DataModel holds.
  EXPECT_EQ(r.ar_total, 2);
  EXPECT_EQ(r.mv_total, 28);
  EXPECT_EQ(r.mv_tempoA, 11);
  EXPECT_EQ(r.mv_tempoZ, 26);
  EXPECT_EQ(r.mv_tempoAB, 28);
  EXPECT_EQ(r.mv_clicks[3], 9);
  EXPECT_EQ(r.mv_clicks.size(), 28u);
  // The record holds a copy: changing it leaves the app state's array alone.
  PlayerData copy = r;
  copy.mv_clicks[3] = 1;
  EXPECT_EQ((*m.mv_clicks)[3], 9);
}

TEST(PlayerData, FromAppStateWithoutArrayGivesEmptyArray) {
  DataModel m;
  m.mv_clicks.reset();
  // A null array pointer becomes an array of length zero, not 28 zeros, and the copy must not
  // dereference it.
  EXPECT_TRUE(from_app_state(m).mv_clicks.empty());
}

TEST(PlayerData, ToAppStateReplacesRecordFieldsOnly) {
  DataModel m;
  m.projectName = "userinfo_";
  m.totFiles = 5;
  m.id_list = 7;
  m.clicks = 3;
  m.logado = false;
  m.users[0] = "someone";
  // Copies the shared pointer, not the numbers: it keeps the old array alive and lets the test
  // compare identity afterwards.
  const auto old_array = m.mv_clicks;
  const PlayerData r = fixture_values("short_clicks");
  to_app_state(r, m);
  EXPECT_EQ(m.matricula, Text("77"));
  EXPECT_FALSE(m.email.has_value());
  EXPECT_FALSE(m.my_photo.has_value());
  EXPECT_FALSE(m.PlayerCards_Array.has_value());
  EXPECT_EQ(m.ww_total, 4);
  // The array takes the record's length, five here, and is not padded to 28.
  EXPECT_EQ(*m.mv_clicks, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_NE(m.mv_clicks, old_array) << "the app state gets a new shared array";
  EXPECT_EQ(old_array->size(), 28u) << "whoever kept the old array still has it";
  // Not record fields: untouched. logado is the caller's business.
  EXPECT_FALSE(m.logado);
  EXPECT_EQ(m.totFiles, 5);
  EXPECT_EQ(m.id_list, 7);
  EXPECT_EQ(m.clicks, 3);
  EXPECT_EQ(m.users[0], Text("someone"));
  EXPECT_EQ(m.projectName, Text("userinfo_"));
}

TEST(PlayerData, AppStateRoundTrip) {
  const PlayerData r = sample_record();
  DataModel m;
  to_app_state(r, m);
  // Record to app state and back is the direction that can lose nothing; the app state has fields
  // the record does not carry.
  EXPECT_EQ(from_app_state(m), r);
}

// Every member of each .NET file, read into the app state, is what the driver's `expect state`
// reads under the member's name (the names come from the record's one field list), and the app
// state written back gives the .NET bytes again.
TEST(RecordFields, EveryFixtureMemberGoesThroughTheAppStateUnderItsName) {
  for (const auto& name : readable_fixtures()) {
    const auto read = read_record(fixture(name));
    ASSERT_TRUE(read) << name << ": " << read.error();
    // read_state_field takes only a name, so the values go into the shared instance; resetting it
    // first keeps the previous fixture's values from passing for this one's.
    DataModel::reset();
    to_app_state(read.value(), DataModel::instance());
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(fixture_json_text(name));
    ASSERT_EQ(expected.size(), player_data_members().size()) << name;
    for (const auto& [key, value] : expected.items()) {
      if (key == "mv_clicks") {
        for (size_t k = 0; k < value.size(); ++k)
          EXPECT_EQ(read_state_field("mv_clicks[" + std::to_string(k) + "]"), value[k].dump()) << name << " " << k;
        // One past the end reads as nullopt: with five elements, index 5 has no value.
        EXPECT_EQ(read_state_field("mv_clicks[" + std::to_string(value.size()) + "]"), std::nullopt) << name;
        continue;
      }
      // dump would put quotes round a string, so strings are compared raw; an absent text is
      // expected as null, a flag as true or false.
      EXPECT_EQ(read_state_field(key), value.is_string() ? value.get<std::string>() : value.dump()) << name << " " << key;
    }
    Bytes theirs = fixture(name);
    const Bytes ours = write_record(from_app_state(DataModel::instance()));
    if (name == "tail_after_end") theirs.resize(ours.size());
    EXPECT_EQ(ours, theirs) << name;
  }
  DataModel::reset();
}

// ----- JSON form

TEST(PlayerDataJson, FixtureJsonRoundTripsTextually) {
  for (const auto& name : readable_fixtures()) {
    const std::string text = fixture_json_text(name);
    const PlayerData r = fixture_values(name);
    // Comparing text instead of parsed values also pins down the key order, the spelling of null
    // and the compact layout; each JSON file ends with one newline.
    EXPECT_EQ(to_json(r).dump() + "\n", text) << name;
  }
}

TEST(PlayerDataJson, AbsentIsNullAndEmptyIsEmpty) {
  PlayerData r;
  r.matricula = "";
  const auto j = to_json(r);
  EXPECT_TRUE(j["email"].is_null());
  EXPECT_EQ(j["matricula"], "");
  // The keys keep record order. Sorted keys would start with ar_feitas instead.
  EXPECT_EQ(j.begin().key(), "matricula");
  EXPECT_EQ((--j.end()).key(), "mv_clicks");
}

TEST(PlayerDataJson, RefusesWithClearReasons) {
  // This must be a valid record, so that each refusal below can come only from the one edit made
  // to its copy. The plain json type sorts its keys, so reading does not depend on their order.
  const nlohmann::json good = nlohmann::json::parse(fixture_json_text("null_ids_progress"));
  ASSERT_TRUE(try_player_data_from_json(good));
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "must be a JSON object"},
      {"missing key", [](nlohmann::json& j) { j.erase("mv_tempoQ"); }, "missing key \"mv_tempoQ\""},
      {"unknown key", [](nlohmann::json& j) { j["mv_tempoAC"] = 1; }, "unknown key \"mv_tempoAC\""},
      {"text as number", [](nlohmann::json& j) { j["email"] = 5; }, "\"email\" must be a string or null"},
      {"int as string", [](nlohmann::json& j) { j["localidade"] = "3"; }, "\"localidade\" must be an integer"},
      {"int as float", [](nlohmann::json& j) { j["ww_total"] = 4.5; }, "\"ww_total\" must be an integer"},
      {"int too big", [](nlohmann::json& j) { j["ww_total"] = 2147483648LL; }, "found 2147483648"},
      {"int too small", [](nlohmann::json& j) { j["ww_total"] = -2147483649LL; }, "found -2147483649"},
      {"bool as int", [](nlohmann::json& j) { j["ww_selo1"] = 1; }, "\"ww_selo1\" must be true or false"},
      {"array as object", [](nlohmann::json& j) { j["mv_clicks"] = nlohmann::json::object(); },
       "\"mv_clicks\" must be an array"},
      {"array element", [](nlohmann::json& j) { j["mv_clicks"][2] = "x"; }, "\"mv_clicks\"[2] must be an integer"},
      {"null int", [](nlohmann::json& j) { j["ar_total"] = nullptr; }, "\"ar_total\" must be an integer"},
  };
  for (const auto& c : cases) {
    nlohmann::json j = good;
    c.edit(j);
    const auto r = try_player_data_from_json(j);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    // Both entry points must refuse the same input, one with an error value and the other by
    // throwing.
    EXPECT_THROW(player_data_from_json(j), std::runtime_error) << c.what;
  }
}

TEST(PlayerDataJson, Int32Limits) {
  nlohmann::json j = to_json(PlayerData{});
  j["ww_tempoA"] = 2147483647;
  j["ww_tempoB"] = -2147483648LL;
  // Two numbers in braces make a JSON array. Its length of two is accepted, as the array is not
  // tied to 28 elements.
  j["mv_clicks"] = {-2147483648LL, 2147483647};
  const PlayerData r = player_data_from_json(j);
  EXPECT_EQ(r.ww_tempoA, 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign is
  // applied.
  EXPECT_EQ(r.ww_tempoB, -2147483647 - 1);
  EXPECT_EQ(r.mv_clicks, (std::vector<int32_t>{-2147483647 - 1, 2147483647}));
}

// ----- Reading the .NET files

TEST(RecordReader, EveryReadableFixtureReadsToItsJson) {
  for (const auto& name : readable_fixtures()) {
    const auto r = read_record(fixture(name));
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(r.value(), fixture_values(name)) << name;
    EXPECT_EQ(to_json(r.value()).dump() + "\n", fixture_json_text(name)) << name;
  }
}

TEST(RecordReader, FixtureDetails) {
  const PlayerData email = read_record(fixture("email_user")).value();
  EXPECT_EQ(email.email, Text("ana.souza@escola.example"));
  EXPECT_EQ(email.my_photo, Text(""));  // a reference to the shared empty string
  EXPECT_EQ(email.PlayerCards_Array, Text(""));

  const PlayerData ids = read_record(fixture("null_ids_progress")).value();
  EXPECT_EQ(ids.matricula, Text("NULL"));
  EXPECT_EQ(ids.email, Text("NULL"));
  EXPECT_EQ(ids.ultima_rotacao, 270);
  EXPECT_EQ(ids.mv_tempoAB, 1000);

  const PlayerData vocab = read_record(fixture("vocab_items")).value();
  ASSERT_TRUE(vocab.PlayerCards_Array);
  // Lengths are stored seven bits to a byte, so more than 127 bytes of text need a prefix of at
  // least two bytes.
  EXPECT_GT(vocab.PlayerCards_Array->size(), 127u);
  // The accented letters take two bytes each in UTF-8 and the emoji four, so a reader that mixed
  // up characters and bytes would fail here.
  EXPECT_NE(vocab.PlayerCards_Array->find("coração 💙"), std::string::npos);
  EXPECT_FALSE(vocab.email.has_value());

  const PlayerData cleared = read_record(fixture("cleared_totals_zero")).value();
  EXPECT_FALSE(cleared.PlayerCards_Array.has_value());
  EXPECT_EQ(cleared.ww_total, 0);

  EXPECT_EQ(read_record(fixture("short_clicks")).value().mv_clicks, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(RecordReader, TruncatedFixtureIsRefused) {
  const auto r = read_record(fixture("damaged_truncated"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("truncated"), std::string::npos) << r.error();
}

TEST(RecordReader, RefusalLeavesAppStateAlone) {
  DataModel m;
  m.matricula = "123";
  // The copy shares the array pointer, so the last check compares identity: a replaced array would
  // fail even with equal numbers.
  const DataModel before = m;
  const auto r = read_record(fixture("damaged_truncated"));
  // read_record returns a record or an error instead of filling the app state itself, so the
  // caller copies only after success.
  if (r) to_app_state(r.value(), m);
  EXPECT_EQ(m.matricula, before.matricula);
  EXPECT_EQ(m.mv_clicks, before.mv_clicks);
}

// ----- Writing

TEST(RecordWriter, ReproducesTheDotNetFilesByteForByte) {
  for (const auto& name : readable_fixtures()) {
    const Bytes ours = write_record(fixture_values(name));
    Bytes theirs = fixture(name);
    if (name == "tail_after_end") {
      // The .NET message is followed by an older record's tail; ours is only the message.
      ASSERT_LT(ours.size(), theirs.size());
      theirs.resize(ours.size());
    }
    EXPECT_EQ(ours, theirs) << name;
  }
}

TEST(RecordWriter, StructureOfANewRecord) {
  const Bytes b = write_record(PlayerData{});
  // Header: root id 1, header id -1, version 1.0.
  const Bytes header = {0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_GE(b.size(), header.size());
  // One type byte and four 32-bit little-endian numbers make 17 bytes.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 17), header);
  // Library id 2 with the default name, then the class record id 1.
  EXPECT_EQ(b[17], 12);
  EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 22), le32(2));
  // The type byte is at 17, the id at 18 to 21 and a one-byte length at 22, so the name starts at
  // 23; it is 64 bytes long, which puts the class record at 87.
  EXPECT_EQ(find(b, str_bytes("QuilloApp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null")), 23u);
  EXPECT_EQ(b[23 + 64], 5);
  // Four absent texts are null records; the array is a reference to id 3 after the root.
  EXPECT_EQ(std::count(b.begin(), b.end(), uint8_t{10}) >= 4, true);
  const Bytes array = cat(cat(cat(Bytes{15}, le32(3)), le32(28)), Bytes{8});
  // Counted from the end: 1 byte of end record, 28 * 4 = 112 bytes of numbers and the 10-byte
  // array head, so the array starts 123 bytes before the end.
  EXPECT_EQ(find(b, array), b.size() - 1 - 28 * 4 - array.size());
  EXPECT_EQ(b.back(), 11);
}

TEST(RecordWriter, LibraryNameIsAParameter) {
  const Bytes b = write_record(PlayerData{}, "Other.Assembly");
  EXPECT_NO_THROW(find(b, str_bytes("Other.Assembly")));
  const auto r = read_record(b);
  ASSERT_TRUE(r) << r.error();
  // Reading back succeeds, so the reader does not insist on the default library name.
  EXPECT_EQ(r.value(), PlayerData{});
}

TEST(RecordWriter, RoundTrips) {
  std::vector<PlayerData> records = {PlayerData{}, sample_record()};
  PlayerData shared;  // identical texts are shared by references, like the .NET writer does
  shared.matricula = "NULL";
  shared.email = "NULL";
  shared.my_photo = "x";
  shared.PlayerCards_Array = "NULL";
  records.push_back(shared);
  PlayerData empty_array;
  empty_array.mv_clicks.clear();
  records.push_back(empty_array);
  PlayerData big;
  // 100000 lies between 2^14 = 16384 and 2^21 = 2097152, hence three groups of seven bits.
  big.PlayerCards_Array = std::string(100000, 'a');  // a 3-byte length prefix
  big.mv_clicks.assign(5000, -7);
  records.push_back(big);
  for (const auto& r : records) {
    const auto back = read_record(write_record(r));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), r);
  }
}

TEST(RecordWriter, SharedTextsAreReferences) {
  PlayerData r;
  r.matricula = "NULL";
  r.email = "NULL";
  const Bytes b = write_record(r);
  // One string record for "NULL" (id 3), and a reference to it.
  const Bytes rec = cat(cat(Bytes{6}, le32(3)), cat(Bytes{4}, str_bytes("NULL")));
  const size_t at = find(b, rec);
  // matricula and email are the first two members, so the reference must follow the string record
  // directly: type 9 and a four-byte id, five bytes.
  EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at + rec.size()),
                  b.begin() + static_cast<std::ptrdiff_t>(at + rec.size() + 5)),
            cat(Bytes{9}, le32(3)));
}

TEST(RecordWriter, InvalidUtf8IsWrittenAsReplacementCharacter) {
  PlayerData r;
  // 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte sequence that ends here unfinished. The
  // literal is split because \xFF followed by b would be read as one longer hex escape.
  r.my_photo = std::string("a\xFF" "b\xC3");
  const auto back = read_record(write_record(r));
  ASSERT_TRUE(back) << back.error();
  // Each bad byte becomes U+FFFD, three bytes in UTF-8, so four bytes go in and eight come back:
  // such text does not round-trip.
  EXPECT_EQ(back.value().my_photo, Text("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
}

TEST(RecordWriter, SaveOverLongerFileKeepsTailAndStillReads) {
  // Save does not shorten the file: the old tail stays after the new message end.
  Bytes file = write_record(fixture_values("vocab_items"));
  const Bytes shorter = write_record(fixture_values("email_user"));
  // Keeps the copy below from running past the end and makes sure a tail is really left.
  ASSERT_LT(shorter.size(), file.size());
  std::copy(shorter.begin(), shorter.end(), file.begin());
  // The reader must stop at the end record and ignore what remains of the longer record behind it.
  const auto r = read_record(file);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value(), fixture_values("email_user"));
}

}  // namespace
}  // namespace quillo
