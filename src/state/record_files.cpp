#include "state/record_files.h"

#include <cstring>

#include "platform/files/files.h"
#include "platform/hash/fnv1a.h"
#include "platform/text/utf8.h"
#include "state/record/nrbf.h"

namespace quillo {

namespace {

constexpr const char* kFilePrefix = "userinfo_";
constexpr const char* kFileSuffix = kRecordFileSuffix;
// A file name may hold at most 255 bytes (ext4, f2fs and most others), and the record is
// written through "<name>.tmp", which must fit too.
constexpr size_t kMaxFileNameBytes = 255 - 4;
// A shortened name ends in '~', 16 hex digits of the id's hash and ".dat".
constexpr size_t kShortenedTailBytes = 1 + 16 + 4;

// Bytes that must not reach a file name as they are: a separator, the escape itself, controls.
bool needs_escape(unsigned char c) { return c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lowercase is never written, so it is not an escape
}

Text id_of(const Text& matricula, const Text& email) {
  if (matricula && *matricula != "NULL" && text::length(*matricula) > 1) return matricula;
  return email;
}

// "userinfo_<id>.dat" with the escapes, however long it gets.
std::string escaped_file_name(const Text& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = kFilePrefix;
  for (const char ch : shown(id)) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    } else {
      name += ch;
    }
  }
  return name + kFileSuffix;
}

// The form record_file_name gives an id too long for a file name.
bool is_shortened_file_name(const std::string& name) {
  if (name.size() < std::strlen(kFilePrefix) + kShortenedTailBytes || !text::ends_with(name, kFileSuffix)) return false;
  const size_t tilde = name.size() - kShortenedTailBytes;
  if (name[tilde] != '~') return false;
  for (size_t k = tilde + 1; k < name.size() - std::strlen(kFileSuffix); ++k)
    if (!((name[k] >= '0' && name[k] <= '9') || (name[k] >= 'a' && name[k] <= 'f'))) return false;
  return true;
}


}  // namespace

Text user_id(const DataModel& m) { return id_of(m.matricula, m.email); }

std::string record_file_name(const Text& id) {
  const std::string name = escaped_file_name(id);
  if (name.size() <= kMaxFileNameBytes) return name;
  // Too long for the file system: the start of the escaped id, then a hash of the whole id. The
  // id itself is kept inside the record, which is where the listing reads it back from.
  const size_t prefix = std::strlen(kFilePrefix);
  const std::string escaped = name.substr(prefix, name.size() - prefix - std::strlen(kFileSuffix));
  size_t keep = kMaxFileNameBytes - prefix - kShortenedTailBytes;
  // Never cut inside a character or an escape.
  while (keep > 0 && (static_cast<unsigned char>(escaped[keep]) & 0xC0) == 0x80) --keep;
  if (keep >= 1 && escaped[keep - 1] == '%') {
    keep -= 1;
  } else if (keep >= 2 && escaped[keep - 2] == '%') {
    keep -= 2;
  }
  const uint64_t name_hash = hash::fnv1a64(shown(id));  // the same name on every device and in every build
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string tail = "~";
  for (int shift = 60; shift >= 0; shift -= 4) tail += kHexLower[(name_hash >> shift) & 0xF];
  return kFilePrefix + escaped.substr(0, keep) + tail + kFileSuffix;
}

std::string decode_file_id(const std::string& encoded) {
  // Only what record_file_name writes is undone, so decoding an encoded id gives it back.
  std::string id;
  id.reserve(encoded.size());
  for (size_t k = 0; k < encoded.size(); ++k) {
    if (encoded[k] == '%' && k + 2 < encoded.size()) {
      const int hi = hex_value(encoded[k + 1]);
      const int lo = hex_value(encoded[k + 2]);
      if (hi >= 0 && lo >= 0) {
        const auto c = static_cast<unsigned char>(hi * 16 + lo);
        if (needs_escape(c)) {
          id += static_cast<char>(c);
          k += 2;
          continue;
        }
      }
    }
    id += encoded[k];
  }
  return id;
}

std::string listed_id(const Files& files, const std::string& path, const std::string& encoded) {
  const std::string name = Files::name_of(path);
  if (is_shortened_file_name(name)) {
    // The name no longer holds the whole id; the record does.
    std::string error;
    if (const auto bytes = files.read(path, &error)) {
      if (const RecordReadResult record = read_record(*bytes)) {
        const Text id = id_of(record.value().matricula, record.value().email);
        if (record_file_name(id) == name) return shown(id);
      }
    }
  }
  return decode_file_id(encoded);
}


std::string record_path_in(const Files& files, const Text& id) {
  const std::string path = files.data_path(record_file_name(id));
  if (files.exists(path)) return path;
  // A file written by other software may name the id without our escapes ("userinfo_50%off.dat"):
  // the record is the one the listing shows under this id.
  const std::string wanted = shown(id);
  const std::string prefix = kFilePrefix;
  for (const std::string& entry : files.list(files.data_dir())) {
    const std::string name = Files::name_of(entry);
    if (name.size() <= prefix.size() + std::strlen(kFileSuffix) || !name.starts_with(prefix) ||
        !text::ends_with(name, kFileSuffix))
      continue;
    if (is_shortened_file_name(name)) continue;  // those are always found under their own name
    if (decode_file_id(name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kFileSuffix))) == wanted)
      return entry;
  }
  return path;
}

}  // namespace quillo
