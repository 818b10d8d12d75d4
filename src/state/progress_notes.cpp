/*
 * Keeps a small JSON file per student with the categories and checkpoint pages already opened.
 * Both note functions read the whole file, insert one entry into a set and write everything back
 * through write_notes, so no entry repeats and no state stays in memory between calls. Without an
 * id nothing is read or written.
 */
#include "state/progress_notes.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/files/files.h"
#include "state/record_files.h"

namespace quillo {

namespace {

constexpr const char* kRecordPrefix = "userinfo_";

bool write_notes(const Files& files, const Text& id, const ProgressNotes& notes,
                 const std::function<void(const std::string&)>& log) {
  std::string error = "no data folder";
  if (!files.ensure_data_dir(&error)) {
    log("<quillo>progress notes: " + error + "; not kept");
    return false;
  }
  nlohmann::ordered_json j;
  j["user"] = shown(id);
  j["categories"] = notes.categories;
  j["checkpoints"] = notes.checkpoints;
  const std::string text = j.dump(1);
  const std::string path = files.data_path(progress_notes_file(id));
  if (!files.write_atomic(path, std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    log("<quillo>progress notes: cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

}  // namespace

// Cuts the id part out of the record file's name, so both files share one escaping: userinfo_ana
// plus the suffix becomes notes_ana.json. The record name must begin with kRecordPrefix and end
// with kRecordFileSuffix, since the cut goes by length alone.
std::string progress_notes_file(const Text& id) {
  const std::string record = record_file_name(id);
  const size_t prefix = std::strlen(kRecordPrefix), suffix = std::strlen(kRecordFileSuffix);
  return "notes_" + record.substr(prefix, record.size() - prefix - suffix) + ".json";
}

ProgressNotes read_progress_notes(const Files& files, const Text& id, const std::function<void(const std::string&)>& log) {
  ProgressNotes notes;
  if (!id || id->empty()) return notes;
  const std::string path = files.data_path(progress_notes_file(id));
  if (!files.exists(path)) return notes;
  std::string error;
  const auto text = files.read_text(path, &error);
  if (!text) {
    log("<quillo>progress notes: cannot read " + path + ": " + error);
    return notes;
  }
  // With exceptions off, broken text parses to a discarded value, which is not an object, so it
  // leaves by the same path as valid JSON of another type.
  const auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    log("<quillo>progress notes: " + path + " is not readable; counted as nothing done");
    return notes;
  }
  // Each list is taken for what is readable in it; a stray value is skipped.
  if (auto c = j.find("categories"); c != j.end() && c->is_array())
    for (const auto& v : *c)
      if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < kCategories) notes.categories.insert(v.get<int>());
  if (auto c = j.find("checkpoints"); c != j.end() && c->is_array())
    for (const auto& v : *c)
      if (v.is_string()) notes.checkpoints.insert(v.get<std::string>());
  return notes;
}

bool note_category_opened(const Files& files, const Text& id, int category, const std::function<void(const std::string&)>& log) {
  if (!id || id->empty() || category < 0 || category >= kCategories) return false;
  ProgressNotes notes = read_progress_notes(files, id, log);
  // The insert reports false for a category already noted; that counts as success and the file is
  // not rewritten.
  if (!notes.categories.insert(category).second) return true;
  return write_notes(files, id, notes, log);
}

bool note_checkpoint_opened(const Files& files, const Text& id, const std::string& page,
                            const std::function<void(const std::string&)>& log) {
  if (!id || id->empty()) return false;
  ProgressNotes notes = read_progress_notes(files, id, log);
  if (!notes.checkpoints.insert(page).second) return true;
  return write_notes(files, id, notes, log);
}

}  // namespace quillo
