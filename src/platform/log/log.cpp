/*
 * Writes log lines to stderr and to a file that is moved aside before a line would take it past
 * its cap. StdLog keeps its file open and counts the bytes itself, while append_line_rotating()
 * opens and measures its file on each call; both use rotate_file(). ClippedLog shortens long lines
 * before another log gets them, and MemoryLog searches the lines it holds.
 */
#include "platform/log/log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/text/utf8.h"

namespace quillo {

bool rotate_file(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(path, path + ".1", ec);
  if (ec && error) *error = "cannot move " + path + " aside: " + ec.message();
  return !ec;
}

// Writes `line` as given, so the caller brings the newline. For a missing file the size query
// fails, nothing is moved and the append creates it.
bool append_line_rotating(const std::string& path, const std::string& line, size_t cap_bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A failed move leaves the lines in the growing file rather than dropping them.
  if (!ec && size > 0 && size + line.size() > cap_bytes) rotate_file(path);
  std::ofstream out(path, std::ios::app);
  return static_cast<bool>(out << line);
}

StdLog::StdLog(std::string file_path, bool to_stderr, size_t cap_bytes)
    : path_(std::move(file_path)), to_stderr_(to_stderr), cap_(cap_bytes) {
  if (!path_.empty()) open();
}

void StdLog::open() {
  file_.open(path_, std::ios::app);
  if (!file_) {
    std::cerr << "log: cannot open " << path_ << ", logging to stderr only\n";
    return;
  }
  // Bytes left by earlier runs count towards the cap.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : static_cast<size_t>(size);
}

void StdLog::line(std::string_view text) {
  if (to_stderr_) std::cerr << text << '\n';
  if (!file_) return;
  // The 1 is the newline. With a cap of 100 and 90 bytes written, 9 characters still fit and 10
  // rotate. An empty file is not moved, so a line longer than the cap is still written.
  if (size_ > 0 && size_ + text.size() + 1 > cap_) {
    // Closed first, since some platforms refuse to rename an open file.
    file_.close();
    std::string error;
    if (!rotate_file(path_, &error)) std::cerr << "log: " << error << "\n";
    open();
    if (!file_) return;
    // When the move failed the file keeps growing rather than losing its lines.
  }
  file_ << text << '\n';
  file_.flush();
  size_ += text.size() + 1;
}

void ClippedLog::line(std::string_view text) {
  // Bytes bound characters from above, so only a long line is counted.
  if (text.size() <= max_ || text::length(text) <= max_) {
    inner_.line(text);
    return;
  }
  // With a limit of 600, a line of 650 characters keeps its first 600 and ends in "… (50 more
  // characters not logged)".
  const size_t cut = text::byte_offset(text, max_);
  inner_.line(std::string(text.substr(0, cut)) + "… (" + std::to_string(text::length(text) - max_) +
              " more characters not logged)");
}

bool MemoryLog::has(std::string_view text) const {
  return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
}

bool MemoryLog::contains(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

size_t MemoryLog::count(std::string_view text) const {
  return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), text));
}

}  // namespace quillo
