#pragma once
// The user record file format: one MS-NRBF message (the .NET BinaryFormatter
// format) whose root object is a `FunctionsClass+PlayerData`.
//
// Reader: accepts what the .NET serializer writes, and a little more (see nrbf.cpp for the list):
// records in any order the format allows, members mapped by name (extra members and other member
// orders are fine; the 51 members of PlayerData must be there with fitting types), strings shared
// by references, forward references, null records, Int32 arrays of any length, and any bytes after
// the message-end record (ignored). The input is untrusted: the reader never recurses, never
// allocates more than the remaining bytes could hold, checks every length and id, and refuses
// anything it cannot read with a reason; it does not throw.
//
// Writer: the structure that the .NET serializer writes for this record, byte for byte: writing the
// values of a fixture file yields the fixture's bytes (identical texts share one string record by
// member references, with the object ids the .NET writer hands out).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "state/record/PlayerData.h"

namespace quillo {

inline constexpr std::string_view kPlayerDataClassName = "FunctionsClass+PlayerData";
inline constexpr std::string_view kDefaultRecordLibraryName =
    "QuilloApp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Either the record, or (error()) why the bytes are not a readable record.
using RecordReadResult = RecordResult<PlayerData>;

RecordReadResult read_record(std::span<const uint8_t> bytes);

// Texts that are not valid UTF-8 are written with each invalid byte replaced by U+FFFD, so that
// what this writer writes is always readable by read_record. Throws std::length_error only for a
// text or array with more than 2^31-1 bytes or elements, which the format cannot hold.
std::vector<uint8_t> write_record(const PlayerData& record,
                                  std::string_view library_name = kDefaultRecordLibraryName);

}  // namespace quillo
