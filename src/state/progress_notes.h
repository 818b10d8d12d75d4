#pragma once
// What the main menu shows as progress beside the user record: the categories of My Vocabulary
// the student opened and the checkpoint pages opened. The record's format is fixed (another
// runtime reads it), so these live in a small file of their own per user, "notes_<id>.json"
// in the data folder. A missing or damaged file reads as nothing done yet, never as an error
// that stops a screen.

#include <functional>
#include <set>
#include <string>

#include "state/DataModel.h"

namespace quillo {

class Files;

struct ProgressNotes {
  std::set<int> categories;          // category indices 0..27 opened on the board
  std::set<std::string> checkpoints;  // checkpoint pages opened (their paths)
};

// "notes_<id>.json", the id escaped as the record file's name escapes it.
std::string progress_notes_file(const Text& id);

// The notes of `id`; empty when there is no file or it cannot be read (said on `log`).
ProgressNotes read_progress_notes(const Files& files, const Text& id, const std::function<void(const std::string&)>& log);

// Adds to the notes of `id` and writes them back; false when nothing was written (no user, or
// the file could not be written, which is said on `log`).
bool note_category_opened(const Files& files, const Text& id, int category, const std::function<void(const std::string&)>& log);
bool note_checkpoint_opened(const Files& files, const Text& id, const std::string& page,
                            const std::function<void(const std::string&)>& log);

}  // namespace quillo
