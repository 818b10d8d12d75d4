// The record reader with untrusted input: other layouts that the format allows and that it must
// read; hostile and damaged messages that it must refuse with a reason; a mutation fuzz.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "record_test_support.h"

namespace quillo {
namespace {

using namespace record_test;
using M = Nrbf::Member;

// Feeds read_record with messages that are either built record by record with Nrbf or patched from
// fixture bytes, then compares the result with a PlayerData or the refusal with an expected piece
// of text. The accepting tests end in expect_reads, while the refusals come from the table in
// hostile_inputs, which a single test walks. A hand-made message must write its values in the same
// order as the member list of its class record, because values carry no names. Object ids must not
// clash within a message, so text ids count up from a low number and array ids are set well above
// them.
constexpr std::string_view kClass = "FunctionsClass+PlayerData";

// Mixes in four members that PlayerData lacks, each of a different declared type. The second
// position counts the first insertion, so the extras land at indexes 3 and 10, and the 51 members
// become 55. The input needs at least nine members for these positions to exist.
std::vector<M> with_extras(std::vector<M> members) {
  members.insert(members.begin() + 3, M{"extra_int", 0, 8});
  members.insert(members.begin() + 10, M{"extra_text", 1});
  members.push_back(M{"extra_object", 2});
  members.push_back(M{"extra_double", 0, 6});
  return members;
}

// The ASSERT leaves only this helper, so a calling test goes on to its next case after a failed
// read; it also keeps value() from being called on a refusal.
void expect_reads(const Bytes& b, const PlayerData& expected, const std::string& what) {
  const auto r = read_record(b);
  ASSERT_TRUE(r) << what << ": " << r.error();
  EXPECT_EQ(r.value(), expected) << what;
}

// ----- layouts the reader accepts

TEST(RecordReaderAccepts, MembersInAnotherOrderWithExtraMembers) {
  const PlayerData r = sample_record();
  auto members = with_extras(player_members());
  // message() writes both the class record and the values from this one vector, so they stay in
  // step. A reader that went by position instead of by name would mix up the members.
  std::reverse(members.begin(), members.end());
  expect_reads(message(r, members), r, "reversed with extras");
}

TEST(RecordReaderAccepts, ClassWithMembersWithoutTypes) {
  const PlayerData r = sample_record();
  // With typed false every value is a record of its own, and the extra Double has no typed form in
  // values(), so it is written as a null.
  expect_reads(message(r, with_extras(player_members()), false), r, "ClassWithMembers");
}

TEST(RecordReaderAccepts, SystemClassRecords) {
  const PlayerData r = sample_record();
  Nrbf n;
  // Library 0 makes the builder pick the system class record (4, and 2 below) and leave out the
  // library id, so no library record is needed either.
  n.header(1).class_typed(1, kClass, player_members(), 0);
  int32_t next = 3;
  values(n, r, player_members(), next, 99, true);
  n.int_array(99, r.mv_clicks).end();
  expect_reads(n.bytes(), r, "SystemClassWithMembersAndTypes");

  Nrbf u;
  u.header(1).class_untyped(1, kClass, player_members(), 0);
  // values() advanced the counter by reference. The second message has its own id space, so
  // numbering starts again.
  next = 3;
  values(u, r, player_members(), next, 99, false);
  u.int_array(99, r.mv_clicks).end();
  expect_reads(u.bytes(), r, "SystemClassWithMembers");
}

// Every text and the array are references to objects that come after the root, defined in
// descending id order. The reader can therefore fill these members only once it has seen the later
// records.
TEST(RecordReaderAccepts, ForwardReferencesToStringsAndArray) {
  PlayerData r = sample_record();
  r.email = "same";
  r.my_photo = "same";
  Nrbf n;
  n.header(1).library(2).class_typed(1, kClass, player_members(), 2);
  for (const auto& m : player_data_members()) {
    switch (m.kind) {
      case PlayerDataMember::Kind::Text:
        if (m.name == "matricula") n.ref(100);
        else if (m.name == "email" || m.name == "my_photo") n.ref(101);  // one string, two members
        else n.ref(102);
        break;
      // The class record carries member types, so Int32 and Boolean values stand as raw bytes
      // without a record type in front.
      case PlayerDataMember::Kind::Int32: n.i32(r.*m.int32); break;
      case PlayerDataMember::Kind::Bool: n.u8(r.*m.boolean); break;
      case PlayerDataMember::Kind::Int32Array: n.ref(103); break;
    }
  }
  n.int_array(103, r.mv_clicks).string(102, *r.PlayerCards_Array).string(101, "same").string(100, *r.matricula).end();
  expect_reads(n.bytes(), r, "forward references");
}

TEST(RecordReaderAccepts, NullMultipleRecords) {
  PlayerData r = sample_record();
  r.matricula.reset();
  r.email.reset();
  r.my_photo.reset();
  r.PlayerCards_Array.reset();
  std::vector<M> members = player_members();
  // Put the four texts first, then the rest.
  std::stable_partition(members.begin(), members.end(), [](const M& m) { return m.binary_type == 1; });
  Nrbf n;
  n.header(1).library(2).class_typed(1, kClass, members, 2);
  // Two records of two nulls each fill the four text slots, one with a byte count and one with an
  // Int32 count.
  n.nulls256(2).nulls(2);
  // The null records already used up the first four slots, so only the values from the fifth
  // member on are written.
  std::vector<M> rest(members.begin() + 4, members.end());
  int32_t next = 3;
  values(n, r, rest, next, 50, true);
  n.int_array(50, r.mv_clicks).end();
  expect_reads(n.bytes(), r, "ObjectNullMultiple256 + ObjectNullMultiple");
}

TEST(RecordReaderAccepts, InlineArrayAndBinaryArray) {
  const PlayerData r = sample_record();
  for (const bool binary_array : {false, true}) {
    int32_t next = 3;
    Nrbf n;
    n.header(1).library(2).class_typed(1, kClass, player_members(), 2);
    // The loop is written out because values() can only write mv_clicks as a reference, and here
    // the array record itself must stand in the member's slot.
    for (const auto& m : player_data_members()) {
      switch (m.kind) {
        case PlayerDataMember::Kind::Text:
          if (r.*m.text) n.string(next++, *(r.*m.text));
          else n.null();
          break;
        case PlayerDataMember::Kind::Int32: n.i32(r.*m.int32); break;
        case PlayerDataMember::Kind::Bool: n.u8(r.*m.boolean); break;
        case PlayerDataMember::Kind::Int32Array:
          if (binary_array) {
            // BinaryArray: id, Single, rank 1, length, Primitive Int32, raw elements.
            n.u8(7).i32(77).u8(0).i32(1).i32(static_cast<int32_t>(r.mv_clicks.size())).u8(0).u8(8);
            for (const int32_t x : r.mv_clicks) n.i32(x);
          } else {
            n.int_array(77, r.mv_clicks);
          }
          break;
      }
    }
    n.end();
    expect_reads(n.bytes(), r, binary_array ? "BinaryArray" : "inline ArraySinglePrimitive");
  }
}

TEST(RecordReaderAccepts, LibrariesAnywhereAndNestedObjects) {
  const PlayerData r = sample_record();
  std::vector<M> members = player_members();
  members.insert(members.begin() + 5, M{"nested", 4});  // Class, see the additional info below
  Nrbf n;
  n.header(1).library(2, "Any name at all").library(7, "Other");
  // Root record by hand: the Class member needs its class name and library in the type info.
  n.u8(5).class_info(1, kClass, members);
  // All type bytes come first and the additional infos follow in member order. member_types() adds
  // nothing for a Class member, which also needs its class name and library id here, so the type
  // info is written by hand.
  for (const auto& m : members) n.u8(m.binary_type);
  for (const auto& m : members) {
    if (m.binary_type == 0 || m.binary_type == 7) n.u8(m.primitive);
    if (m.binary_type == 4) n.lps("Some.Nested").i32(7);
  }
  // The library id of the root class closes its type info, and the member values start right after
  // it.
  n.i32(2);
  int32_t next = 3;
  // Splits the members around index 5, the nested one. The counter runs on across both halves, so
  // the string ids stay unique.
  std::vector<M> before(members.begin(), members.begin() + 5), after(members.begin() + 6, members.end());
  values(n, r, before, next, 500, true);
  // The nested value: a library record between member values, then a class of that library
  // with a string and an Int32 array of its own.
  n.library(8, "Nested.Lib");
  // The member info above names library 7 for this value while the object itself names library 8,
  // and the test expects that to be accepted. Its array is a forward reference to object 62,
  // defined after the root's own array.
  n.class_typed(60, "Some.Nested", {M{"a", 0, 8}, M{"s", 1}, M{"arr", 7, 8}}, 8).i32(5).string(61, "x").ref(62);
  values(n, r, after, next, 500, true);
  n.int_array(500, r.mv_clicks).int_array(62, {1, 2}).end();
  expect_reads(n.bytes(), r, "nested");
}

TEST(RecordReaderAccepts, RootByClassWithIdAfterADecoy) {
  // The decoy is a complete object of the right class that comes first in the message. A reader
  // that took the first PlayerData instead of the id in the header would return these default
  // values.
  const PlayerData decoy = PlayerData{};
  const PlayerData r = sample_record();
  Nrbf n;
  n.header(5).library(2).class_typed(1, kClass, player_members(), 2);
  int32_t next = 10;
  values(n, decoy, player_members(), next, 90, true);
  n.u8(1).i32(5).i32(1);  // ClassWithId: object 5 with the metadata of object 1
  // The second object repeats no names or types, so its raw values are read with the metadata of
  // object 1. Separate array ids, 90 and 91, show whether each object gets its own array.
  values(n, r, player_members(), next, 91, true);
  n.int_array(90, decoy.mv_clicks).int_array(91, r.mv_clicks).end();
  expect_reads(n.bytes(), r, "ClassWithId root");
}

TEST(RecordReaderAccepts, DeepNestingWithoutRecursion) {
  const PlayerData r = sample_record();
  std::vector<M> members = player_members();
  members.push_back(M{"child", 2});
  Nrbf n;
  n.header(1).library(2).class_typed(1, kClass, members, 2);
  int32_t next = 3;
  values(n, r, player_members(), next, 40, true);
  constexpr int32_t kDepth = 200000;
  n.class_typed(1000, "Node", {M{"next", 2}}, 2);
  // Each node stands in the `next` slot of the one before it, so 200000 nodes mean 200000 open
  // objects at once. A reader with one call per level would risk exhausting the stack. Ids run
  // from 1000 to 200999, clear of the strings and of array 40.
  for (int32_t k = 1; k < kDepth; ++k) n.u8(1).i32(1000 + k).i32(1000);  // ClassWithId nodes
  // Fills the `next` slot of the deepest node, which completes the whole chain.
  n.null();
  n.int_array(40, r.mv_clicks).end();
  expect_reads(n.bytes(), r, "deep");
}

TEST(RecordReaderAccepts, HugeNullFilledObjectArrayIsCountedNotAllocated) {
  const PlayerData r = sample_record();
  std::vector<M> members = player_members();
  members.push_back(M{"big", 5});
  Nrbf n;
  n.header(1).library(2).class_typed(1, kClass, members, 2);
  int32_t next = 3;
  values(n, r, player_members(), next, 40, true);
  // One null record of five bytes covers all 2147483647 elements, so a tiny message declares a
  // huge array.
  n.u8(16).i32(41).i32(2147483647).nulls(2147483647);  // ArraySingleObject, all null
  n.int_array(40, r.mv_clicks).end();
  const auto start = std::chrono::steady_clock::now();
  expect_reads(n.bytes(), r, "huge null array");
  // The limit is there to catch a reader that visits or stores every slot; counting the run of
  // nulls takes one step.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(RecordReaderAccepts, DotNetLeniencies) {
  // A Boolean byte other than 0 or 1 reads as true, as in .NET; a non-minimal 7-bit length too.
  Bytes b = fixture("email_user");
  const PlayerData expected_values = fixture_values("email_user");
  PlayerData with_true = expected_values;
  with_true.ww_selo1 = true;
  // The four Boolean values follow localidade (0) after the email string.
  const size_t email_end = find(b, str_bytes("ana.souza@escola.example")) + 24;
  b[email_end + 4] = 2;
  expect_reads(b, with_true, "Boolean 2");

  Bytes c = fixture("email_user");
  // 0x98 0x00 is 24 again: the low seven bits of 0x98 give 0x18, its top bit announces another
  // byte, and that byte adds nothing. The text in the pattern makes sure that the length byte of
  // this string is the one replaced.
  c = replace(c, cat(Bytes{0x18}, str_bytes("ana.souza")), cat(Bytes{0x98, 0x00}, str_bytes("ana.souza")));
  expect_reads(c, expected_values, "two-byte length for 24");
}

TEST(RecordReaderAccepts, BytesAfterMessageEndAreIgnored) {
  for (const auto& name : readable_fixtures()) {
    const PlayerData expected = fixture_values(name);
    // The junk includes 7, 9 and 11, which are valid record type codes, so a reader that went on
    // past the end would try to parse them.
    expect_reads(cat(fixture(name), Bytes{0, 0xFF, 0xFF, 7, 9, 11}), expected, name + " + junk");
    expect_reads(cat(fixture(name), fixture("damaged_truncated")), expected, name + " + damaged record");
  }
}

// ----- what the reader refuses

struct Hostile {
  std::string what;
  Bytes bytes;
  std::string reason;  // a part of the refusal text
};

// Each case pairs damaged bytes with text that the refusal must contain, so a message refused for
// some other reason still fails the test. The patches rely on exact byte patterns in the
// email_user fixture; find() throws when one is absent, so a changed fixture cannot quietly turn a
// case into a no-op.
std::vector<Hostile> hostile_inputs() {
  const Bytes email = fixture("email_user");
  // An Int32 array record: type 15, id 6, length 28, primitive type 8. The cases below change its
  // id, length or element type.
  const Bytes array_record = {0x0F, 6, 0, 0, 0, 28, 0, 0, 0, 8};
  const Bytes clicks_ref = {9, 6, 0, 0, 0};
  const Bytes photo_ref = {9, 3, 0, 0, 0};
  const Bytes first_string = {6, 3, 0, 0, 0, 0};
  // Without the final MessageEnd byte, a record appended here is read at top level, after the root
  // object is complete.
  const Bytes no_end(email.begin(), email.end() - 1);
  const PlayerData s = sample_record();
  std::vector<Hostile> h;

  h.push_back({"empty", {}, "truncated at byte 0"});
  h.push_back({"not a record", str_bytes("hello, world"), "not an MS-NRBF message"});
  {
    Bytes b = email;
    // The header is one type byte and then four Int32 values: root id at 1, header id at 5, major
    // version at 9, minor version at 13. Setting the low byte at 9 therefore gives version 2.0.
    b[9] = 2;
    h.push_back({"version 2.0", b, "unsupported MS-NRBF version 2.0"});
  }
  {
    Bytes b = email;
    b[1] = 0;
    h.push_back({"root id 0", b, "no root object"});
  }
  {
    Bytes b = email;
    b[1] = 42;
    h.push_back({"root id absent", b, "root object id 42"});
  }
  {
    Bytes b = email;
    b[1] = 3;  // the shared empty string
    h.push_back({"root is a string", b, "is not a class object"});
  }
  h.push_back({"missing MessageEnd", no_end, "missing MessageEnd"});
  h.push_back({"unknown record type", cat(no_end, Bytes{99}), "unknown record type 99"});
  h.push_back({"method call", cat(no_end, Bytes{21}), "unsupported record MethodCall"});
  h.push_back({"second header", cat(no_end, Bytes{0, 1, 0, 0, 0}), "unexpected SerializedStreamHeader"});
  h.push_back({"null at top level", cat(no_end, Bytes{10, 11}), "unexpected ObjectNull"});
  // 0x2e8 is 744, the offset where the value of email would begin, so the end record is met in
  // place of that value.
  h.push_back({"end inside the root", cat(Bytes(email.begin(), email.begin() + 0x2e8), {11}),
               "message end at byte 744 while member \"email\" of object 1 is still unread"});
  // Little-endian FF FF FF 7F is 2147483647, while only 28 elements, or 112 bytes, were written.
  h.push_back({"huge array length", replace(email, array_record, {0x0F, 6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 8}),
               "declares 2147483647 Int32 elements"});
  h.push_back({"negative array length", replace(email, array_record, {0x0F, 6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 8}),
               "negative array length"});
  h.push_back({"array of strings type", replace(email, array_record, {0x0F, 6, 0, 0, 0, 28, 0, 0, 0, 18}),
               "invalid primitive type 18"});
  h.push_back({"dangling reference", replace(email, clicks_ref, {9, 99, 0, 0, 0}), "object id 99, which the message never defines"});
  // Id 4 already belongs to a string. The change also leaves the reference to object 6 without a
  // target, but the duplicate is what must be reported.
  h.push_back({"duplicate object id", replace(email, array_record, {0x0F, 4, 0, 0, 0, 28, 0, 0, 0, 8}), "duplicate object id 4"});
  h.push_back({"object id 0", replace(email, first_string, {6, 0, 0, 0, 0, 0}), "object id 0"});
  h.push_back({"duplicate library id", cat(no_end, cat(Bytes{12, 2, 0, 0, 0, 1, 'x'}, Bytes{11})), "duplicate library id 2"});
  h.push_back({"unknown library", replace(email, {12, 2, 0, 0, 0}, {12, 3, 0, 0, 0}), "refers to library id 2"});
  // The replacement has the same length, so the length prefix of the name stays right and only the
  // name itself is wrong.
  h.push_back({"wrong class", replace(email, str_bytes("FunctionsClass+PlayerData"), str_bytes("FunctionsClass+PlayerDatX")),
               "wrong root class \"FunctionsClass+PlayerDatX\""});
  h.push_back({"text refers to the array", replace(email, photo_ref, {9, 6, 0, 0, 0}),
               "member \"my_photo\" must be a text, found an Int32 array (object 6)"});
  h.push_back({"array refers to a string", replace(email, clicks_ref, {9, 4, 0, 0, 0}),
               "member \"mv_clicks\" must be an array of Int32, found a string (object 4)"});
  // Only the case of the last letter differs, so names must match case-sensitively.
  h.push_back({"missing member", replace(email, str_bytes("mv_tempoQ"), str_bytes("mv_tempoq")), "lacks member \"mv_tempoQ\""});
  h.push_back({"duplicate member", replace(email, str_bytes("mv_tempoQ"), str_bytes("mv_tempoP")), "member \"mv_tempoP\" twice"});
  // 0x33 is the count of 51 members, and the 9 after it is the length of the first member name,
  // which ties the pattern to this spot.
  h.push_back({"huge member count", replace(email, {0x33, 0, 0, 0, 9}, {0xFF, 0xFF, 0xFF, 0x7F, 9}), "declares 2147483647 members"});
  h.push_back({"negative member count", replace(email, {0x33, 0, 0, 0, 9}, {0xFF, 0xFF, 0xFF, 0xFF, 9}), "negative member count"});
  // This and the next four cases swap nine bytes for nine, so the string length stays valid and
  // only the encoding is at fault.
  h.push_back({"invalid UTF-8", replace(email, str_bytes("ana.souza"), str_bytes("an\xFF.souza")), "invalid UTF-8 in string value"});
  // C0 AE is a two-byte form of the full stop, U+002E, which must be a single byte.
  h.push_back({"overlong UTF-8", replace(email, str_bytes("ana.souza"), str_bytes("ana\xC0\xAEsouz")), "invalid UTF-8"});
  // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
  h.push_back({"UTF-8 surrogate", replace(email, str_bytes("ana.souza"), str_bytes("an\xED\xA0\x80souz")), "invalid UTF-8"});
  // E0 80 AF spells the slash, U+002F, in three bytes instead of one.
  h.push_back({"overlong three-byte UTF-8", replace(email, str_bytes("ana.souza"), str_bytes("ana\xE0\x80\xAFsou")), "invalid UTF-8"});
  // F4 90 80 80 would decode to U+110000, one past the last code point.
  h.push_back({"UTF-8 above U+10FFFF", replace(email, str_bytes("ana.souza"), str_bytes("an\xF4\x90\x80\x80sou")), "invalid UTF-8"});
  // C3 starts a two-byte sequence, but the string ends there, so the decoder must not take the
  // missing byte from whatever follows.
  h.push_back({"truncated UTF-8", replace(email, str_bytes("ana.souza@escola.example"), str_bytes("ana.souza@escola.exampl\xC3")), "invalid UTF-8"});
  // Four groups of seven set bits plus 7 shifted left by 28 give 2147483647: a valid length, but
  // far more than the bytes that remain.
  h.push_back({"string longer than the file", replace(email, {0x18, 'a'}, {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a'}), "only"});
  // With 0x0F as the fifth byte the value is 2^32-1, which does not fit a signed 32-bit length.
  h.push_back({"7-bit length above 2^31-1", replace(email, {0x18, 'a'}, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}), "bad string length"});
  // The encoded value is 0, so it is the sixth byte that gets it refused, not its size.
  h.push_back({"6-byte length", replace(email, {0x18, 'a'}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 'a'}), "bad string length"});
  // The pattern is the type bytes of the first three members: text, text, primitive. Valid codes
  // are 0 to 7.
  h.push_back({"invalid member type", replace(email, {0x01, 0x01, 0x00}, {0x01, 0x08, 0x00}), "invalid member type 8"});
  // 0x07 is the type byte of mv_clicks, the last member; the primitive codes start right after it,
  // so the 8 changed here belongs to localidade.
  h.push_back({"invalid primitive code", replace(email, {0x07, 0x08, 0x01, 0x01}, {0x07, 0x04, 0x01, 0x01}), "invalid primitive type 4"});
  {
    // A text member declared as Primitive Int32.
    std::vector<M> members = player_members();
    members[1] = M{"email", 0, 8};
    h.push_back({"text as Int32", message(s, members), "member \"email\" must be a text, found an Int32"});
  }
  {
    std::vector<M> members = player_members();
    members[3] = M{"ww_selo1", 0, 8};
    h.push_back({"bool as Int32", message(s, members), "member \"ww_selo1\" must be a Boolean, found an Int32"});
  }
  {
    std::vector<M> members = player_members();
    // values() writes the same number widened to eight bytes, so the declared type alone is the
    // reason for the refusal.
    members[2] = M{"localidade", 0, 9};
    h.push_back({"int as Int64", message(s, members), "member \"localidade\" must be an Int32, found an Int64"});
  }
  {
    Nrbf n;
    n.header(1).library(2).class_untyped(1, kClass, player_members(), 2);
    int32_t next = 3;
    std::vector<M> members = player_members();
    members.pop_back();
    values(n, s, members, next, 40, false);
    // mv_clicks is the last member and was dropped from the values above, so this null lands in
    // its slot.
    n.null().end();
    h.push_back({"null mv_clicks", n.bytes(), "member \"mv_clicks\" must be an array of Int32, found null"});
  }
  {
    Nrbf n;
    n.header(1).library(2).class_untyped(1, kClass, player_members(), 2).nulls(60).end();
    h.push_back({"nulls beyond the members", n.bytes(), "covers 60 slots, 51 left"});
  }
  {
    Nrbf n;
    n.header(1).library(2).class_untyped(1, kClass, player_members(), 2).nulls256(0).end();
    h.push_back({"zero nulls", n.bytes(), "covers 0 slots"});
  }
  {
    Nrbf n;
    // The first two members are texts and may be null. The third, localidade, is a raw Int32 in a
    // typed class, so a null record cannot stand for it.
    n.header(1).library(2).class_typed(1, kClass, player_members(), 2).nulls256(3).end();
    h.push_back({"nulls over a primitive member", n.bytes(), "covers the primitive member \"localidade\""});
  }
  {
    Nrbf n;
    n.header(1).library(2).u8(1).i32(1).i32(7).end();
    h.push_back({"ClassWithId without metadata", n.bytes(), "refers to metadata id 7"});
  }
  {
    Nrbf n;
    // No lengths follow the rank, so the reader must reject the rank itself before it tries to
    // read a million of them.
    n.header(1).u8(7).i32(5).u8(0).i32(1000000).end();
    h.push_back({"BinaryArray huge rank", n.bytes(), "invalid BinaryArray rank 1000000"});
  }
  {
    Nrbf n;
    // 65536 times 65536 is 2^32, which wraps to 0 in 32-bit arithmetic, so the product has to be
    // checked in a wider type or before multiplying.
    n.header(1).u8(7).i32(5).u8(2).i32(2).i32(65536).i32(65536).u8(2).end();
    h.push_back({"BinaryArray element count overflow", n.bytes(), "more than 2^31-1 elements"});
  }
  {
    Nrbf n;
    // The array declares three strings and holds one. Elements are counted from zero, so the end
    // stands where element 1 should be.
    n.header(1).u8(17).i32(5).i32(3).string(6, "a").end();
    h.push_back({"end inside an array", n.bytes(), "element 1 of array 5"});
  }
  return h;
}

TEST(RecordReaderRefuses, HostileInputs) {
  for (const auto& c : hostile_inputs()) {
    const auto r = read_record(c.bytes);
    // An accepted message stops the loop, since there is no error text to examine; a wrong reason
    // is only recorded, and the remaining cases still run.
    ASSERT_FALSE(r) << c.what << " was accepted";
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": got \"" << r.error() << "\"";
  }
}

TEST(RecordReaderRefuses, EveryTruncationOfEveryFixture) {
  for (const auto& name : readable_fixtures()) {
    Bytes b = fixture(name);
    // Past MessageEnd a cut would leave a complete message, which the reader rightly accepts, so
    // the tail has to go before the loop. The + 1 keeps the 0x0B byte itself.
    if (name == "tail_after_end") b.resize(find(b, {0x0B, 0x20, 0x22}) + 1);  // the message only
    for (size_t len = 0; len < b.size(); ++len) {
      const auto r = read_record(std::span<const uint8_t>(b.data(), len));
      ASSERT_FALSE(r) << name << " cut at " << len;
      EXPECT_FALSE(r.error().empty());
    }
    // The uncut message must be readable, otherwise the refusals above would prove nothing about
    // the cuts.
    ASSERT_TRUE(read_record(b)) << name;
  }
}

// ----- mutation fuzz: a value or a refusal, never a crash; deterministic (fixed seed)

TEST(RecordReaderFuzz, MutatedFixturesNeverCrash) {
  std::mt19937 rng(20240601);
  // Plain modulo keeps the run the same everywhere: the output of mt19937 is fixed by the C++
  // standard, while the results of the standard distributions are left to each library. The zero
  // case avoids a division by zero.
  const auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  std::vector<Bytes> seeds;
  for (const auto& name : readable_fixtures()) seeds.push_back(fixture(name));
  seeds.push_back(fixture("damaged_truncated"));
  seeds.push_back(message(sample_record(), with_extras(player_members()), false));
  const std::vector<int32_t> extremes = {0, -1, 1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 0x7FFFFFF0, 28, 255};
  size_t accepted = 0, refused = 0;
  for (int iter = 0; iter < 12000; ++iter) {
    Bytes b = seeds[pick(seeds.size())];
    // One to four edits, each applied to the result of the one before. A cut may leave the buffer
    // empty, so the later edits check the size first.
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      switch (pick(7)) {
        case 0:  // one byte
          if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(rng());
          break;
        case 1:  // one bit
          if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 2:  // cut
          b.resize(pick(b.size() + 1));
          break;
        case 3: {  // insert random bytes
          const size_t at = pick(b.size() + 1);
          Bytes x(1 + pick(8));
          for (auto& v : x) v = static_cast<uint8_t>(rng());
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), x.begin(), x.end());
          break;
        }
        case 4: {  // delete a range
          if (b.empty()) break;
          const size_t at = pick(b.size());
          // The range is clipped at the end of the buffer: with 10 bytes, start 8 and a wish for
          // 5, it removes 2.
          const size_t n = std::min(b.size() - at, 1 + pick(16));
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
          break;
        }
        case 5: {  // an extreme int32 somewhere
          if (b.size() < 4) break;
          // The last valid start for four bytes is size - 4, so a buffer of exactly four bytes
          // allows offset 0 alone.
          const size_t at = pick(b.size() - 3);
          const Bytes v = le32(extremes[pick(extremes.size())]);
          std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        }
        case 6: {  // duplicate a chunk
          if (b.empty()) break;
          const size_t at = pick(b.size());
          const size_t n = std::min(b.size() - at, 1 + pick(32));
          // The chunk is copied out first, because a vector may not insert a range of its own
          // elements.
          const Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), chunk.begin(), chunk.end());
          break;
        }
      }
    }
    const auto r = read_record(b);
    if (r) {
      ++accepted;
      // What was read can be written, and reads back the same.
      const auto again = read_record(write_record(r.value()));
      ASSERT_TRUE(again) << again.error();
      ASSERT_EQ(again.value(), r.value());
      (void)to_json(r.value()).dump();
    } else {
      ++refused;
      ASSERT_FALSE(r.error().empty());
    }
  }
  // Both outcomes must occur. If every mutation were refused, the round trip above would never run
  // and the test would still look good.
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace quillo
