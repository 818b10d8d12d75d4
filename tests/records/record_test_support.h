#pragma once
// Helpers for the record tests: fixture files, a small MS-NRBF message builder for hand-made
// messages, and byte patching.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"

namespace quillo::record_test {

using Bytes = std::vector<uint8_t>;

inline const std::vector<std::string>& readable_fixtures() {
  static const std::vector<std::string> names = {"email_user",   "null_ids_progress", "vocab_items",
                                                 "cleared_totals_zero", "short_clicks", "tail_after_end"};
  return names;
}

inline std::string data_path(const std::string& file) { return std::string(QUILLO_TEST_DATA) + "/records/" + file; }

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::string& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

inline Bytes fixture(const std::string& name) { return read_file(data_path(name + ".dat")); }
inline std::string fixture_json_text(const std::string& name) { return read_text(data_path(name + ".json")); }
inline PlayerData fixture_values(const std::string& name) {
  return player_data_from_json(nlohmann::json::parse(fixture_json_text(name)));
}

// Offset of the first occurrence of `pattern` in `b` (at or after `from`); throws when absent.
inline size_t find(const Bytes& b, const Bytes& pattern, size_t from = 0) {
  const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), pattern.begin(), pattern.end());
  if (it == b.end()) throw std::runtime_error("pattern not found");
  return static_cast<size_t>(it - b.begin());
}
inline Bytes str_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// `b` with the first occurrence of `from` replaced by `to`.
inline Bytes replace(Bytes b, const Bytes& from, const Bytes& to) {
  const size_t at = find(b, from);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + from.size()));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
  return b;
}

// A hand-made MS-NRBF message.
class Nrbf {
 public:
  // Member of a class record: name, binary type and (for Primitive / PrimitiveArray) the
  // primitive type code.
  struct Member {
    std::string name;
    uint8_t binary_type;
    uint8_t primitive = 0;
  };

  Nrbf& u8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Nrbf& i32(int32_t v) {
    const Bytes x = le32(v);
    b_.insert(b_.end(), x.begin(), x.end());
    return *this;
  }
  Nrbf& raw(const Bytes& x) {
    b_.insert(b_.end(), x.begin(), x.end());
    return *this;
  }
  // 7-bit encoded length.
  Nrbf& length(uint64_t len) {
    do {
      uint8_t byte = len & 0x7F;
      len >>= 7;
      if (len) byte |= 0x80;
      b_.push_back(byte);
    } while (len);
    return *this;
  }
  Nrbf& lps(std::string_view s) {
    length(s.size());
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }

  Nrbf& header(int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
  Nrbf& library(int32_t id, std::string_view name = "SomeLib, Version=1.2.3.4") { return u8(12).i32(id).lps(name); }
  Nrbf& end() { return u8(11); }
  Nrbf& string(int32_t id, std::string_view s) { return u8(6).i32(id).lps(s); }
  Nrbf& ref(int32_t id) { return u8(9).i32(id); }
  Nrbf& null() { return u8(10); }
  Nrbf& nulls256(uint8_t n) { return u8(13).u8(n); }
  Nrbf& nulls(int32_t n) { return u8(14).i32(n); }
  Nrbf& typed_int(int32_t v) { return u8(8).u8(8).i32(v); }
  Nrbf& typed_bool(bool v) { return u8(8).u8(1).u8(v ? 1 : 0); }
  Nrbf& int_array(int32_t id, const std::vector<int32_t>& values) {
    u8(15).i32(id).i32(static_cast<int32_t>(values.size())).u8(8);
    for (const int32_t v : values) i32(v);
    return *this;
  }

  // ClassInfo: id, name, member names.
  Nrbf& class_info(int32_t id, std::string_view name, const std::vector<Member>& members) {
    i32(id).lps(name).i32(static_cast<int32_t>(members.size()));
    for (const auto& m : members) lps(m.name);
    return *this;
  }
  Nrbf& member_types(const std::vector<Member>& members) {
    for (const auto& m : members) u8(m.binary_type);
    for (const auto& m : members)
      if (m.binary_type == 0 || m.binary_type == 7) u8(m.primitive);
    return *this;
  }
  // ClassWithMembersAndTypes (5) or, without a library, SystemClassWithMembersAndTypes (4).
  Nrbf& class_typed(int32_t id, std::string_view name, const std::vector<Member>& members, int32_t library) {
    u8(library ? 5 : 4).class_info(id, name, members).member_types(members);
    if (library) i32(library);
    return *this;
  }
  // ClassWithMembers (3) or, without a library, SystemClassWithMembers (2).
  Nrbf& class_untyped(int32_t id, std::string_view name, const std::vector<Member>& members, int32_t library) {
    u8(library ? 3 : 2).class_info(id, name, members);
    if (library) i32(library);
    return *this;
  }

  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

// The 51 members of the record with the types the app writes.
inline std::vector<Nrbf::Member> player_members() {
  std::vector<Nrbf::Member> out;
  for (const auto& m : player_data_members()) {
    switch (m.kind) {
      case PlayerDataMember::Kind::Text: out.push_back({std::string(m.name), 1}); break;
      case PlayerDataMember::Kind::Int32: out.push_back({std::string(m.name), 0, 8}); break;
      case PlayerDataMember::Kind::Bool: out.push_back({std::string(m.name), 0, 1}); break;
      case PlayerDataMember::Kind::Int32Array: out.push_back({std::string(m.name), 7, 8}); break;
    }
  }
  return out;
}

// Values of `record` for the class members `members` (in that order). Texts get fresh string ids
// from `next_id`; mv_clicks is a reference to `array_id`.
// `typed`: the values of a class with member types: a member declared Primitive gets a raw value
// of its declared primitive type (the record's value when the kinds match, else a filler: 42,
// true, or zero bytes). Otherwise every value is a record.
// Members that PlayerData does not have get a filler: 7 for Int32, "extra" for a string, null.
inline void values(Nrbf& n, const PlayerData& record, const std::vector<Nrbf::Member>& members, int32_t& next_id,
                   int32_t array_id, bool typed) {
  using Kind = PlayerDataMember::Kind;
  for (const auto& mm : members) {
    const PlayerDataMember* pm = nullptr;
    for (const auto& m : player_data_members())
      if (m.name == mm.name) pm = &m;
    if (typed && mm.binary_type == 0) {
      if (mm.primitive == 8) n.i32(pm && pm->kind == Kind::Int32 ? record.*pm->int32 : (pm ? 42 : 7));
      else if (mm.primitive == 1) n.u8(pm && pm->kind == Kind::Bool ? (record.*pm->boolean ? 1 : 0) : 1);
      else if (mm.primitive == 9 && pm && pm->kind == Kind::Int32) n.i32(record.*pm->int32).i32(record.*pm->int32 < 0 ? -1 : 0);
      else n.raw(Bytes(mm.primitive == 9 || mm.primitive == 6 ? 8 : 4, 0));
      continue;
    }
    if (!pm) {
      if (mm.binary_type == 0 && mm.primitive == 8) n.typed_int(7);
      else if (mm.binary_type == 1) n.string(next_id++, "extra");
      else n.null();
      continue;
    }
    switch (pm->kind) {
      case Kind::Text: {
        const Text& t = record.*pm->text;
        if (t) n.string(next_id++, *t);
        else n.null();
        break;
      }
      case Kind::Int32: n.typed_int(record.*pm->int32); break;
      case Kind::Bool: n.typed_bool(record.*pm->boolean); break;
      case Kind::Int32Array: n.ref(array_id); break;
    }
  }
}

// A record with a value in every member that differs from its neighbours.
inline PlayerData sample_record() {
  PlayerData r;
  int32_t k = 1;
  for (const auto& m : player_data_members()) {
    switch (m.kind) {
      case PlayerDataMember::Kind::Text: r.*m.text = std::string(m.name) + " ção ✓"; break;
      case PlayerDataMember::Kind::Int32: r.*m.int32 = k * 1000 + 7 * k; break;
      case PlayerDataMember::Kind::Bool: r.*m.boolean = (k % 2) == 1; break;
      case PlayerDataMember::Kind::Int32Array: r.*m.array = {3, -1, 2147483647, -2147483647 - 1, 0}; break;
    }
    ++k;
  }
  r.email = std::nullopt;
  return r;
}

// The whole message of `record` the way a hand-made writer might lay it out: header (root 1),
// library 2, the class with `members`, values, the Int32 array as id 1000, end.
inline Bytes message(const PlayerData& record, const std::vector<Nrbf::Member>& members, bool typed = true) {
  Nrbf n;
  n.header(1).library(2);
  if (typed) n.class_typed(1, "FunctionsClass+PlayerData", members, 2);
  else n.class_untyped(1, "FunctionsClass+PlayerData", members, 2);
  int32_t next = 3;
  values(n, record, members, next, 1000, typed);
  n.int_array(1000, record.mv_clicks).end();
  return n.bytes();
}

}  // namespace quillo::record_test
