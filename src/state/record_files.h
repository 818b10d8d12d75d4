#pragma once
// Which file holds a user's record: the user id, the one way an id becomes a file name inside
// the data folder, and the way back from a listed file to the id it names.

#include <string>

#include "state/DataModel.h"

namespace quillo {

class Files;

inline constexpr const char* kRecordFileSuffix = ".dat";

// The user id: `matricula` when it is not "NULL" and longer than 1 character, else `email`.
Text user_id(const DataModel& m);
// "userinfo_<id>.dat", with '/', '\', '%' and control characters percent-encoded so the file
// stays inside the data folder. A name longer than 251 bytes (so that "<name>.tmp" fits the file
// system's 255) keeps the start of the escaped id and ends in "~<16 hex digits of the id's
// hash>.dat".
std::string record_file_name(const Text& id);
// The id inside a listed file's name part (after the prefix, before ".dat"), decoded.
std::string decode_file_id(const std::string& encoded);
// The id the listing shows for the file at `path` whose name part is `encoded`: decoded from the
// name, or read from the record when the name is a shortened one.
std::string listed_id(const Files& files, const std::string& path, const std::string& encoded);
// The record file of `id` in the data folder: its own name, or else a file of another writer
// that the listing shows under this id.
std::string record_path_in(const Files& files, const Text& id);

}  // namespace quillo
