#include "state/record/nrbf.h"

// MS-NRBF reader and writer for the user record.
//
// What the reader accepts (record types of MS-NRBF 2.1.2.1):
//   SerializedStreamHeader (first, version 1.0), BinaryLibrary (any name, anywhere, also between
//   member values), ClassWithMembersAndTypes, SystemClassWithMembersAndTypes, ClassWithMembers,
//   SystemClassWithMembers, ClassWithId, BinaryObjectString, MemberPrimitiveTyped, MemberReference
//   (backward and forward), ObjectNull, ObjectNullMultiple256, ObjectNullMultiple,
//   ArraySinglePrimitive, ArraySingleObject, ArraySingleString, BinaryArray, MessageEnd.
//   Objects other than the root and the texts and array it refers to are parsed and dropped.
// What it refuses: MethodCall/MethodReturn and unknown record types, a second header, version
//   other than 1.0, truncated data, no MessageEnd, negative or oversized lengths and counts,
//   strings that are not valid UTF-8 (a .NET writer always writes valid UTF-8, so invalid bytes
//   mean the file is damaged), object id 0, duplicate object or library ids, references to ids
//   that the message never defines, unknown library ids, ClassWithId without earlier metadata,
//   a root that is not a FunctionsClass+PlayerData, a root with a duplicate member name, and a
//   root that lacks one of the 51 members or holds a value of the wrong kind for it (a text member
//   must be null, a string or a reference to a string; an int32 member an Int32; a bool member a
//   Boolean; mv_clicks a reference to an Int32 array — null is refused, since the app state's
//   array must exist).
//
// How it stays safe: one loop over records with an explicit stack of the objects being filled
// (no recursion); every read checks the remaining bytes first; every allocation is bounded by the
// remaining bytes (strings, member lists, Int32 arrays, ranks); element counts of object arrays,
// which null records can cover cheaply, are only counted, never allocated; errors are raised as a
// private exception inside this file and turned into a refusal text at the boundary.

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/utf8.h"

namespace quillo {

namespace {

// ---------------------------------------------------------------------------------------------
// Format constants

enum RecordType : uint8_t {
  kSerializedStreamHeader = 0,
  kClassWithId = 1,
  kSystemClassWithMembers = 2,
  kClassWithMembers = 3,
  kSystemClassWithMembersAndTypes = 4,
  kClassWithMembersAndTypes = 5,
  kBinaryObjectString = 6,
  kBinaryArray = 7,
  kMemberPrimitiveTyped = 8,
  kMemberReference = 9,
  kObjectNull = 10,
  kMessageEnd = 11,
  kBinaryLibrary = 12,
  kObjectNullMultiple256 = 13,
  kObjectNullMultiple = 14,
  kArraySinglePrimitive = 15,
  kArraySingleObject = 16,
  kArraySingleString = 17,
  kMethodCall = 21,
  kMethodReturn = 22,
};

enum BinaryType : uint8_t {
  kBtPrimitive = 0,
  kBtString = 1,
  kBtObject = 2,
  kBtSystemClass = 3,
  kBtClass = 4,
  kBtObjectArray = 5,
  kBtStringArray = 6,
  kBtPrimitiveArray = 7,
};

enum PrimitiveType : uint8_t {
  kPtBoolean = 1,
  kPtByte = 2,
  kPtChar = 3,
  kPtDecimal = 5,
  kPtDouble = 6,
  kPtInt16 = 7,
  kPtInt32 = 8,
  kPtInt64 = 9,
  kPtSByte = 10,
  kPtSingle = 11,
  kPtTimeSpan = 12,
  kPtDateTime = 13,
  kPtUInt16 = 14,
  kPtUInt32 = 15,
  kPtUInt64 = 16,
  kPtNull = 17,
  kPtString = 18,
};

const char* record_type_name(uint8_t t) {
  switch (t) {
    case kSerializedStreamHeader: return "SerializedStreamHeader";
    case kClassWithId: return "ClassWithId";
    case kSystemClassWithMembers: return "SystemClassWithMembers";
    case kClassWithMembers: return "ClassWithMembers";
    case kSystemClassWithMembersAndTypes: return "SystemClassWithMembersAndTypes";
    case kClassWithMembersAndTypes: return "ClassWithMembersAndTypes";
    case kBinaryObjectString: return "BinaryObjectString";
    case kBinaryArray: return "BinaryArray";
    case kMemberPrimitiveTyped: return "MemberPrimitiveTyped";
    case kMemberReference: return "MemberReference";
    case kObjectNull: return "ObjectNull";
    case kMessageEnd: return "MessageEnd";
    case kBinaryLibrary: return "BinaryLibrary";
    case kObjectNullMultiple256: return "ObjectNullMultiple256";
    case kObjectNullMultiple: return "ObjectNullMultiple";
    case kArraySinglePrimitive: return "ArraySinglePrimitive";
    case kArraySingleObject: return "ArraySingleObject";
    case kArraySingleString: return "ArraySingleString";
    case kMethodCall: return "MethodCall";
    case kMethodReturn: return "MethodReturn";
    default: return nullptr;
  }
}

const char* primitive_name(uint8_t p) {
  switch (p) {
    case kPtBoolean: return "Boolean";
    case kPtByte: return "Byte";
    case kPtChar: return "Char";
    case kPtDecimal: return "Decimal";
    case kPtDouble: return "Double";
    case kPtInt16: return "Int16";
    case kPtInt32: return "Int32";
    case kPtInt64: return "Int64";
    case kPtSByte: return "SByte";
    case kPtSingle: return "Single";
    case kPtTimeSpan: return "TimeSpan";
    case kPtDateTime: return "DateTime";
    case kPtUInt16: return "UInt16";
    case kPtUInt32: return "UInt32";
    case kPtUInt64: return "UInt64";
    case kPtNull: return "Null";
    case kPtString: return "String";
    default: return "unknown";
  }
}

// Bytes of a raw primitive value; 0 for the variable-size ones (Char: 1-4 bytes of UTF-8,
// Decimal: a length-prefixed string), -1 for codes that cannot be a raw value.
int primitive_size(uint8_t p) {
  switch (p) {
    case kPtBoolean: case kPtByte: case kPtSByte: return 1;
    case kPtInt16: case kPtUInt16: return 2;
    case kPtInt32: case kPtUInt32: case kPtSingle: return 4;
    case kPtDouble: case kPtInt64: case kPtUInt64: case kPtTimeSpan: case kPtDateTime: return 8;
    case kPtChar: case kPtDecimal: return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// Reader

struct Refusal {
  std::string reason;
};

[[noreturn]] void refuse(std::string reason) { throw Refusal{std::move(reason)}; }

class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> data) : data_(data) {}

  size_t pos() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }

  void need(size_t n, const char* what) const {
    if (remaining() < n)
      refuse("truncated at byte " + std::to_string(pos_) + ": " + what + " needs " + std::to_string(n) +
             " byte(s), " + std::to_string(remaining()) + " left");
  }
  uint8_t u8(const char* what) {
    need(1, what);
    return data_[pos_++];
  }
  int32_t i32(const char* what) {
    need(4, what);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(data_[pos_ + static_cast<size_t>(k)]) << (8 * k);
    pos_ += 4;
    return static_cast<int32_t>(v);
  }
  void skip(size_t n, const char* what) {
    need(n, what);
    pos_ += n;
  }
  std::span<const uint8_t> take(size_t n, const char* what) {
    need(n, what);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  // LengthPrefixedString: 7-bit variable-length length (1 to 5 bytes, at most 2^31-1), then
  // that many bytes of UTF-8.
  std::string lps(const char* what) {
    const size_t start = pos_;
    uint32_t len = 0;
    for (int k = 0;; ++k) {
      const uint8_t b = u8(what);
      if (k == 4) {
        if (b > 0x07)
          refuse("bad string length at byte " + std::to_string(start) + " (" + what +
                 "): more than 5 length bytes or above 2^31-1");
        len |= static_cast<uint32_t>(b) << 28;
        break;
      }
      len |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
      if ((b & 0x80) == 0) break;
    }
    if (len > remaining())
      refuse("truncated at byte " + std::to_string(pos_) + ": " + what + " of " + std::to_string(len) +
             " bytes, only " + std::to_string(remaining()) + " left");
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
    pos_ += len;
    const size_t bad = text::invalid_at(s);
    if (bad != std::string_view::npos)
      refuse("invalid UTF-8 in " + std::string(what) + " at byte " + std::to_string(start) +
             " (offset " + std::to_string(bad) + " of the string)");
    return s;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

struct ClassMeta {
  std::string name;
  std::vector<std::string> member_names;
  bool has_types = false;
  std::vector<uint8_t> binary_types;     // per member, when has_types
  std::vector<uint8_t> primitive_codes;  // per member, when has_types: the code of a Primitive member
};

struct Value {
  enum class Kind : uint8_t { Unset, Null, Bool, Int32, OtherPrimitive, Ref };
  Kind kind = Kind::Unset;
  uint8_t primitive = 0;  // for OtherPrimitive
  int32_t number = 0;     // Bool (0/1), Int32, or the referenced object id
};

struct Object {
  enum class Kind : uint8_t { String, Int32Array, Class, OtherArray };
  Kind kind = Kind::OtherArray;
  std::string text;            // String
  std::vector<int32_t> ints;   // Int32Array
  size_t meta = 0;             // Class
};

struct Frame {
  enum class Kind : uint8_t { Members, Elements };
  Kind kind;
  int32_t object_id;
  size_t meta;     // Members
  bool keep;       // the root: its member values are kept
  uint64_t next;
  uint64_t count;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : c_(data) {}

  PlayerData run() {
    read_header();
    for (;;) {
      if (stack_.empty()) {
        if (c_.at_end())
          refuse("missing MessageEnd: the data ends at byte " + std::to_string(c_.pos()) +
                 " before the message-end record");
        const size_t at = c_.pos();
        const uint8_t t = c_.u8("record type");
        if (t == kMessageEnd) break;
        if (t == kBinaryLibrary) {
          read_library();
          continue;
        }
        if (!is_object_record(t)) unexpected(t, at, "at the top level");
        read_object_record(t, at);
      } else {
        step_frame();
      }
    }
    return map_root();
  }

 private:
  // ----- records

  void read_header() {
    const uint8_t t = c_.u8("header record type");
    if (t != kSerializedStreamHeader)
      refuse("not an MS-NRBF message: the first record is type " + std::to_string(t) +
             ", expected the serialization header (0)");
    root_id_ = c_.i32("header root id");
    c_.i32("header id");
    const int32_t major = c_.i32("header major version");
    const int32_t minor = c_.i32("header minor version");
    if (major != 1 || minor != 0)
      refuse("unsupported MS-NRBF version " + std::to_string(major) + "." + std::to_string(minor) +
             ", expected 1.0");
    if (root_id_ == 0) refuse("the header names no root object (root id 0)");
  }

  static bool is_object_record(uint8_t t) {
    switch (t) {
      case kClassWithId: case kSystemClassWithMembers: case kClassWithMembers:
      case kSystemClassWithMembersAndTypes: case kClassWithMembersAndTypes: case kBinaryObjectString:
      case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject: case kArraySingleString:
        return true;
      default:
        return false;
    }
  }

  [[noreturn]] static void unexpected(uint8_t t, size_t at, const char* where) {
    const char* name = record_type_name(t);
    if (!name) refuse("unknown record type " + std::to_string(t) + " at byte " + std::to_string(at));
    if (t == kMethodCall || t == kMethodReturn)
      refuse(std::string("unsupported record ") + name + " at byte " + std::to_string(at) +
             ": a user record holds no remote call");
    refuse(std::string("unexpected ") + name + " record at byte " + std::to_string(at) + " " + where);
  }

  void read_library() {
    const size_t at = c_.pos() - 1;
    const int32_t id = c_.i32("library id");
    c_.lps("library name");
    if (!libraries_.insert(id).second)
      refuse("duplicate library id " + std::to_string(id) + " at byte " + std::to_string(at));
  }

  void check_library(int32_t id, size_t at) const {
    if (!libraries_.contains(id))
      refuse("class record at byte " + std::to_string(at) + " refers to library id " + std::to_string(id) +
             ", which no earlier library record defines");
  }

  void register_object(int32_t id, Object obj, size_t at) {
    if (id == 0) refuse("object id 0 at byte " + std::to_string(at) + " is not a valid id");
    if (!objects_.emplace(id, std::move(obj)).second)
      refuse("duplicate object id " + std::to_string(id) + " at byte " + std::to_string(at));
  }

  uint8_t primitive_code(const char* what, bool allow_null_string) {
    const size_t at = c_.pos();
    const uint8_t p = c_.u8(what);
    const bool valid = primitive_size(p) >= 0 || (allow_null_string && (p == kPtNull || p == kPtString));
    if (!valid) refuse("invalid primitive type " + std::to_string(p) + " at byte " + std::to_string(at));
    return p;
  }

  // One raw primitive value of type p (p has a size, checked by primitive_code).
  Value read_primitive(uint8_t p) {
    Value v;
    switch (p) {
      case kPtBoolean:
        v.kind = Value::Kind::Bool;
        v.number = c_.u8("Boolean value") != 0 ? 1 : 0;  // .NET reads any non-zero byte as true
        return v;
      case kPtInt32:
        v.kind = Value::Kind::Int32;
        v.number = c_.i32("Int32 value");
        return v;
      case kPtChar:
        read_chars(1);
        break;
      case kPtDecimal:
        c_.lps("Decimal value");
        break;
      default:
        c_.skip(static_cast<size_t>(primitive_size(p)), "primitive value");
        break;
    }
    v.kind = Value::Kind::OtherPrimitive;
    v.primitive = p;
    return v;
  }

  // `count` UTF-16 code units written as UTF-8 (a 4-byte sequence is two units).
  void read_chars(uint64_t count) {
    while (count > 0) {
      const size_t at = c_.pos();
      const uint8_t first = c_.u8("Char value");
      size_t n = 1;
      if (first >= 0xF0) n = 4;
      else if (first >= 0xE0) n = 3;
      else if (first >= 0xC0) n = 2;
      c_.need(n - 1, "Char value");
      const auto rest = c_.take(n - 1, "Char value");
      std::string seq(1, static_cast<char>(first));
      seq.append(reinterpret_cast<const char*>(rest.data()), rest.size());
      size_t end = 0;
      if (text::next(seq, end) < 0 || end != n) refuse("invalid UTF-8 in a Char value at byte " + std::to_string(at));
      const uint64_t units = n == 4 ? 2 : 1;
      if (units > count) refuse("a Char array's last element at byte " + std::to_string(at) + " overflows it");
      count -= units;
    }
  }

  // `count` raw values of type p. A one-dimensional Int32 array (`keep_int32`) is kept; every
  // other array is parsed and dropped.
  void read_raw_array(uint8_t p, uint64_t count, int32_t id, size_t at, bool keep_int32) {
    const int size = primitive_size(p);
    const uint64_t min_bytes = count * static_cast<uint64_t>(size > 0 ? size : 1);
    if (min_bytes > c_.remaining())
      refuse("array at byte " + std::to_string(at) + " declares " + std::to_string(count) + " " +
             primitive_name(p) + " elements (at least " + std::to_string(min_bytes) + " bytes), only " +
             std::to_string(c_.remaining()) + " bytes left");
    Object obj;
    if (p == kPtInt32 && keep_int32) {
      obj.kind = Object::Kind::Int32Array;
      obj.ints.resize(static_cast<size_t>(count));
      for (auto& x : obj.ints) x = c_.i32("Int32 element");
    } else if (p == kPtChar) {
      read_chars(count);
    } else if (p == kPtDecimal) {
      for (uint64_t k = 0; k < count; ++k) c_.lps("Decimal element");
    } else {
      c_.skip(static_cast<size_t>(min_bytes), "array elements");
    }
    register_object(id, std::move(obj), at);
  }

  int32_t count_field(const char* what, size_t at) {
    const int32_t n = c_.i32(what);
    if (n < 0) refuse(std::string("negative ") + what + " " + std::to_string(n) + " at byte " + std::to_string(at));
    return n;
  }

  // ClassInfo (+ MemberTypeInfo) of a class record; returns the index of its metadata.
  size_t read_class_info(bool with_types, int32_t& id, size_t at) {
    id = c_.i32("class object id");
    ClassMeta meta;
    meta.name = c_.lps("class name");
    const int32_t n = count_field("member count", at);
    if (static_cast<size_t>(n) > c_.remaining())
      refuse("class record at byte " + std::to_string(at) + " declares " + std::to_string(n) +
             " members, more than the " + std::to_string(c_.remaining()) + " bytes left");
    meta.member_names.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) meta.member_names.push_back(c_.lps("member name"));
    if (with_types) {
      meta.has_types = true;
      const auto types = c_.take(static_cast<size_t>(n), "member types");
      meta.binary_types.assign(types.begin(), types.end());
      meta.primitive_codes.assign(meta.binary_types.size(), 0);
      for (size_t k = 0; k < meta.binary_types.size(); ++k) {
        const uint8_t bt = meta.binary_types[k];
        switch (bt) {
          case kBtPrimitive: case kBtPrimitiveArray: {
            // A primitive member's type, and an array's element type, is never Null or String.
            const uint8_t p = primitive_code("member primitive type", false);
            if (bt == kBtPrimitive) meta.primitive_codes[k] = p;
            break;
          }
          case kBtSystemClass: c_.lps("member class name"); break;
          case kBtClass: {
            c_.lps("member class name");
            check_library(c_.i32("member class library id"), at);
            break;
          }
          case kBtString: case kBtObject: case kBtObjectArray: case kBtStringArray: break;
          default:
            refuse("invalid member type " + std::to_string(bt) + " in the class record at byte " +
                   std::to_string(at));
        }
      }
    }
    metas_.push_back(std::move(meta));
    return metas_.size() - 1;
  }

  // Class, string and array records. Their value in a containing slot is a reference to `id`.
  int32_t read_object_record(uint8_t t, size_t at) {
    int32_t id = 0;
    switch (t) {
      case kBinaryObjectString: {
        id = c_.i32("string object id");
        Object obj;
        obj.kind = Object::Kind::String;
        obj.text = c_.lps("string value");
        register_object(id, std::move(obj), at);
        return id;
      }
      case kArraySinglePrimitive: {
        id = c_.i32("array object id");
        const int32_t len = count_field("array length", at);
        const uint8_t p = primitive_code("array element type", false);
        read_raw_array(p, static_cast<uint64_t>(len), id, at, true);
        return id;
      }
      case kArraySingleObject: case kArraySingleString: {
        id = c_.i32("array object id");
        const int32_t len = count_field("array length", at);
        register_object(id, Object{}, at);
        push({Frame::Kind::Elements, id, 0, false, 0, static_cast<uint64_t>(len)});
        return id;
      }
      case kBinaryArray: return read_binary_array(at);
      case kClassWithId: {
        id = c_.i32("class object id");
        const int32_t meta_id = c_.i32("metadata id");
        const auto it = class_meta_of_.find(meta_id);
        if (it == class_meta_of_.end())
          refuse("ClassWithId at byte " + std::to_string(at) + " refers to metadata id " +
                 std::to_string(meta_id) + ", which no earlier class record defines");
        start_class(id, it->second, at);
        return id;
      }
      default: {
        const bool with_types = t == kClassWithMembersAndTypes || t == kSystemClassWithMembersAndTypes;
        const size_t meta = read_class_info(with_types, id, at);
        if (t == kClassWithMembersAndTypes || t == kClassWithMembers) check_library(c_.i32("library id"), at);
        start_class(id, meta, at);
        return id;
      }
    }
  }

  void start_class(int32_t id, size_t meta, size_t at) {
    Object obj;
    obj.kind = Object::Kind::Class;
    obj.meta = meta;
    register_object(id, std::move(obj), at);
    class_meta_of_.emplace(id, meta);
    const bool keep = id == root_id_;
    const size_t n = metas_[meta].member_names.size();
    if (keep) root_values_.assign(n, Value{});
    push({Frame::Kind::Members, id, meta, keep, 0, n});
  }

  int32_t read_binary_array(size_t at) {
    const int32_t id = c_.i32("array object id");
    const uint8_t shape = c_.u8("array shape");
    if (shape > 5) refuse("invalid BinaryArray shape " + std::to_string(shape) + " at byte " + std::to_string(at));
    const int32_t rank = count_field("array rank", at);
    if (rank < 1 || static_cast<size_t>(rank) > c_.remaining() / 4)
      refuse("invalid BinaryArray rank " + std::to_string(rank) + " at byte " + std::to_string(at));
    uint64_t total = 1;
    for (int32_t k = 0; k < rank; ++k) {
      const int32_t len = count_field("array dimension length", at);
      total *= static_cast<uint64_t>(len);
      if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        refuse("BinaryArray at byte " + std::to_string(at) + " has more than 2^31-1 elements");
    }
    bool zero_based = true;
    if (shape >= 3)
      for (int32_t k = 0; k < rank; ++k) zero_based = c_.i32("array lower bound") == 0 && zero_based;
    const uint8_t bt = c_.u8("array element type");
    uint8_t p = 0;
    switch (bt) {
      case kBtPrimitive: case kBtPrimitiveArray: p = primitive_code("array element primitive type", false); break;
      case kBtSystemClass: c_.lps("array element class name"); break;
      case kBtClass:
        c_.lps("array element class name");
        check_library(c_.i32("array element library id"), at);
        break;
      case kBtString: case kBtObject: case kBtObjectArray: case kBtStringArray: break;
      default: refuse("invalid array element type " + std::to_string(bt) + " at byte " + std::to_string(at));
    }
    if (bt == kBtPrimitive) {
      read_raw_array(p, total, id, at, (shape == 0 || shape == 3) && rank == 1 && zero_based);
      return id;
    }
    register_object(id, Object{}, at);
    push({Frame::Kind::Elements, id, 0, false, 0, total});
    return id;
  }

  void push(Frame f) { stack_.push_back(f); }

  // Member type of slot k of a class frame, or kBtObject when the class has no type info.
  uint8_t slot_type(const Frame& f, uint64_t k) const {
    if (f.kind != Frame::Kind::Members) return kBtObject;
    const ClassMeta& m = metas_[f.meta];
    return m.has_types ? m.binary_types[static_cast<size_t>(k)] : static_cast<uint8_t>(kBtObject);
  }

  void set(const Frame& f, uint64_t k, Value v) {
    if (f.keep) root_values_[static_cast<size_t>(k)] = v;
  }

  std::string slot_name(const Frame& f) const {
    if (f.kind == Frame::Kind::Members)
      return "member \"" + metas_[f.meta].member_names[static_cast<size_t>(f.next)] + "\" of object " +
             std::to_string(f.object_id);
    return "element " + std::to_string(f.next) + " of array " + std::to_string(f.object_id);
  }

  // Fills the next slot of the innermost object being read.
  void step_frame() {
    Frame& f = stack_.back();
    if (f.next == f.count) {
      stack_.pop_back();
      return;
    }
    if (slot_type(f, f.next) == kBtPrimitive) {
      // An inline primitive: its code is in the member type info.
      const uint8_t p = metas_[f.meta].primitive_codes[static_cast<size_t>(f.next)];
      set(f, f.next, read_primitive(p));
      ++f.next;
      return;
    }
    const size_t at = c_.pos();
    if (c_.at_end())
      refuse("truncated at byte " + std::to_string(at) + ": the data ends before " + slot_name(f));
    const uint8_t t = c_.u8("record type");
    switch (t) {
      case kBinaryLibrary: read_library(); return;  // the slot is still to be filled
      case kObjectNull: {
        set(f, f.next, Value{Value::Kind::Null, 0, 0});
        ++f.next;
        return;
      }
      case kObjectNullMultiple256: case kObjectNullMultiple: {
        const int64_t n = t == kObjectNullMultiple256 ? c_.u8("null count") : c_.i32("null count");
        if (n < 1 || static_cast<uint64_t>(n) > f.count - f.next)
          refuse("null record at byte " + std::to_string(at) + " covers " + std::to_string(n) + " slots, " +
                 std::to_string(f.count - f.next) + " left in object " + std::to_string(f.object_id));
        if (f.kind == Frame::Kind::Elements) {
          f.next += static_cast<uint64_t>(n);  // array elements are counted, not stored
          return;
        }
        for (int64_t k = 0; k < n; ++k) {  // n <= member count <= bytes of the message
          if (slot_type(f, f.next) == kBtPrimitive)
            refuse("null record at byte " + std::to_string(at) + " covers the primitive " + slot_name(f));
          set(f, f.next, Value{Value::Kind::Null, 0, 0});
          ++f.next;
        }
        return;
      }
      case kMemberReference: {
        const int32_t id = c_.i32("reference id");
        references_.push_back({id, at});
        set(f, f.next, Value{Value::Kind::Ref, 0, id});
        ++f.next;
        return;
      }
      case kMemberPrimitiveTyped: {
        const uint8_t p = primitive_code("primitive type", false);
        set(f, f.next, read_primitive(p));
        ++f.next;
        return;
      }
      case kMessageEnd:
        refuse("message end at byte " + std::to_string(at) + " while " + slot_name(f) + " is still unread");
      default:
        break;
    }
    if (!is_object_record(t)) unexpected(t, at, ("as the value of " + slot_name(f)).c_str());
    // Record the slot before reading: a nested class pushes a frame, which may move `f`.
    const uint64_t slot = f.next;
    const bool keep = f.keep;
    ++f.next;
    const int32_t id = read_object_record(t, at);
    if (keep) root_values_[static_cast<size_t>(slot)] = Value{Value::Kind::Ref, 0, id};
  }

  // ----- mapping the root onto PlayerData

  PlayerData map_root() {
    for (const auto& [id, at] : references_)
      if (!objects_.contains(id))
        refuse("reference at byte " + std::to_string(at) + " to object id " + std::to_string(id) +
               ", which the message never defines");
    const auto root_it = objects_.find(root_id_);
    if (root_it == objects_.end())
      refuse("the root object id " + std::to_string(root_id_) + " named in the header is not in the message");
    if (root_it->second.kind != Object::Kind::Class)
      refuse("the root object " + std::to_string(root_id_) + " is not a class object");
    const ClassMeta& meta = metas_[root_it->second.meta];
    if (meta.name != kPlayerDataClassName)
      refuse("wrong root class \"" + meta.name + "\", expected \"" + std::string(kPlayerDataClassName) + "\"");
    std::unordered_map<std::string_view, size_t> index;
    for (size_t k = 0; k < meta.member_names.size(); ++k)
      if (!index.emplace(meta.member_names[k], k).second)
        refuse("the root class names member \"" + meta.member_names[k] + "\" twice");

    PlayerData r;
    using K = PlayerDataMember::Kind;
    for (const auto& m : player_data_members()) {
      const auto it = index.find(m.name);
      if (it == index.end()) refuse("the record lacks member \"" + std::string(m.name) + "\"");
      const Value& v = root_values_[it->second];
      const std::string name = "member \"" + std::string(m.name) + "\"";
      switch (m.kind) {
        case K::Text:
          if (v.kind == Value::Kind::Null) {
            r.*m.text = std::nullopt;
          } else if (v.kind == Value::Kind::Ref && objects_.at(v.number).kind == Object::Kind::String) {
            r.*m.text = objects_.at(v.number).text;
          } else {
            refuse(name + " must be a text, found " + describe(v));
          }
          break;
        case K::Int32:
          if (v.kind != Value::Kind::Int32) refuse(name + " must be an Int32, found " + describe(v));
          r.*m.int32 = v.number;
          break;
        case K::Bool:
          if (v.kind != Value::Kind::Bool) refuse(name + " must be a Boolean, found " + describe(v));
          r.*m.boolean = v.number != 0;
          break;
        case K::Int32Array:
          if (v.kind == Value::Kind::Ref && objects_.at(v.number).kind == Object::Kind::Int32Array)
            r.*m.array = objects_.at(v.number).ints;
          else
            refuse(name + " must be an array of Int32, found " + describe(v));
          break;
      }
    }
    return r;
  }

  std::string describe(const Value& v) const {
    switch (v.kind) {
      case Value::Kind::Unset: return "nothing";
      case Value::Kind::Null: return "null";
      case Value::Kind::Bool: return "a Boolean";
      case Value::Kind::Int32: return "an Int32";
      case Value::Kind::OtherPrimitive: {
        const std::string name = primitive_name(v.primitive);
        return (std::string("AEIOU").find(name[0]) != std::string::npos ? "an " : "a ") + name;
      }
      case Value::Kind::Ref: {
        const Object& o = objects_.at(v.number);
        const std::string id = " (object " + std::to_string(v.number) + ")";
        switch (o.kind) {
          case Object::Kind::String: return "a string" + id;
          case Object::Kind::Int32Array: return "an Int32 array" + id;
          case Object::Kind::Class: return "an object of class \"" + metas_[o.meta].name + "\"" + id;
          case Object::Kind::OtherArray: return "an array that is not a one-dimensional Int32 array" + id;
        }
      }
    }
    return "something else";
  }

  Cursor c_;
  int32_t root_id_ = 0;
  std::unordered_set<int32_t> libraries_;
  std::unordered_map<int32_t, Object> objects_;
  std::unordered_map<int32_t, size_t> class_meta_of_;  // class object id → metadata index
  std::vector<ClassMeta> metas_;
  std::vector<Frame> stack_;
  std::vector<Value> root_values_;
  std::vector<std::pair<int32_t, size_t>> references_;  // id, byte offset
};

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
 public:
  void u8(uint8_t b) { out_.push_back(b); }
  void i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out_.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
  // `s` must be valid UTF-8 (the callers sanitize what does not come from this file).
  void lps(std::string_view s) {
    if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw std::length_error("record text longer than 2^31-1 bytes");
    auto len = static_cast<uint32_t>(s.size());
    do {
      uint8_t b = len & 0x7F;
      len >>= 7;
      if (len) b |= 0x80;
      out_.push_back(b);
    } while (len);
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace

RecordReadResult read_record(std::span<const uint8_t> bytes) {
  try {
    Reader reader(bytes);
    return reader.run();
  } catch (const Refusal& r) {
    return RecordReadResult::failure(r.reason);
  } catch (const std::bad_alloc&) {
    return RecordReadResult::failure("out of memory while reading the record");
  } catch (const std::exception& e) {
    return RecordReadResult::failure(std::string("unreadable record: ") + e.what());
  }
}

std::vector<uint8_t> write_record(const PlayerData& record, std::string_view library_name) {
  using K = PlayerDataMember::Kind;
  const auto members = player_data_members();
  Writer w;

  // Object ids as the .NET writer hands them out: one counter, starting at 1 for the root and 2
  // for the library; every id lookup of a string takes the next number, unless the string is
  // the one looked up just before (then it reuses that id and takes nothing); a string seen
  // before is written as a reference to its first id.
  int32_t counter = 1;
  const int32_t root_id = counter++;
  const int32_t library_id = counter++;

  w.u8(kSerializedStreamHeader);
  w.i32(root_id);
  w.i32(-1);
  w.i32(1);
  w.i32(0);

  w.u8(kBinaryLibrary);
  w.i32(library_id);
  w.lps(text::sanitize(library_name));

  w.u8(kClassWithMembersAndTypes);
  w.i32(root_id);
  w.lps(kPlayerDataClassName);
  w.i32(static_cast<int32_t>(members.size()));
  for (const auto& m : members) w.lps(m.name);
  for (const auto& m : members) {
    switch (m.kind) {
      case K::Text: w.u8(kBtString); break;
      case K::Int32: case K::Bool: w.u8(kBtPrimitive); break;
      case K::Int32Array: w.u8(kBtPrimitiveArray); break;
    }
  }
  for (const auto& m : members) {
    switch (m.kind) {
      case K::Text: break;
      case K::Int32: w.u8(kPtInt32); break;
      case K::Bool: w.u8(kPtBoolean); break;
      case K::Int32Array: w.u8(kPtInt32); break;
    }
  }
  w.i32(library_id);

  std::vector<std::pair<std::string, int32_t>> strings;  // written strings and their ids
  int32_t previous = 0;  // id of the string looked up last (0: none)
  std::vector<std::pair<int32_t, const std::vector<int32_t>*>> arrays;
  for (const auto& m : members) {
    switch (m.kind) {
      case K::Text: {
        const Text& t = record.*m.text;
        if (!t) {
          w.u8(kObjectNull);
          break;
        }
        const std::string s = text::sanitize(*t);
        const auto it = std::find_if(strings.begin(), strings.end(), [&](const auto& e) { return e.first == s; });
        if (it == strings.end()) {
          const int32_t id = counter++;
          strings.emplace_back(s, id);
          previous = id;
          w.u8(kBinaryObjectString);
          w.i32(id);
          w.lps(s);
        } else {
          if (previous != it->second) ++counter;
          previous = it->second;
          w.u8(kMemberReference);
          w.i32(it->second);
        }
        break;
      }
      case K::Int32: w.i32(record.*m.int32); break;
      case K::Bool: w.u8((record.*m.boolean) ? 1 : 0); break;
      case K::Int32Array: {
        const int32_t id = counter++;
        previous = 0;
        arrays.emplace_back(id, &(record.*m.array));
        w.u8(kMemberReference);
        w.i32(id);
        break;
      }
    }
  }
  for (const auto& [id, values] : arrays) {
    if (values->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw std::length_error("record array longer than 2^31-1 elements");
    w.u8(kArraySinglePrimitive);
    w.i32(id);
    w.i32(static_cast<int32_t>(values->size()));
    w.u8(kPtInt32);
    for (const int32_t x : *values) w.i32(x);
  }
  w.u8(kMessageEnd);
  return w.take();
}

}  // namespace quillo
