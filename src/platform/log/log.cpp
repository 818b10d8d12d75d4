#include "platform/log/log.h"

#include <algorithm>
#include <iostream>

namespace quillo {

StdLog::StdLog(std::string file_path, bool to_stderr) : path_(std::move(file_path)), to_stderr_(to_stderr) {
  if (!path_.empty()) {
    file_.open(path_, std::ios::app);
    if (!file_) std::cerr << "log: cannot open " << path_ << ", logging to stderr only\n";
  }
}

void StdLog::line(std::string_view text) {
  if (to_stderr_) std::cerr << text << '\n';
  if (file_) {
    file_ << text << '\n';
    file_.flush();
  }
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
