#pragma once
// The platform log: lines to stderr and the log file; the test double keeps them for assertions.

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

class Log {
 public:
  virtual ~Log() = default;
  virtual void line(std::string_view text) = 0;
};

// The log file and the analytics file keep at most this much each; the lines before it are kept
// in one older file ("<name>.1"), so both together stay under twice the cap.
inline constexpr size_t kLogFileCapBytes = 1024 * 1024;

// Moves `path` to "<path>.1", replacing an older one. False, with `error` set, when it cannot.
bool rotate_file(const std::string& path, std::string* error = nullptr);

// Appends one line to a file kept under `cap_bytes` by rotate_file (the log's rule, for the app's
// other line files). False when the line could not be written.
bool append_line_rotating(const std::string& path, const std::string& line, size_t cap_bytes = kLogFileCapBytes);

// stderr plus an append-only file (the file is optional), rotated at `cap_bytes`.
class StdLog : public Log {
 public:
  explicit StdLog(std::string file_path = {}, bool to_stderr = true, size_t cap_bytes = kLogFileCapBytes);
  void line(std::string_view text) override;
  const std::string& file_path() const { return path_; }

 private:
  void open();

  std::string path_;
  std::ofstream file_;
  bool to_stderr_;
  size_t cap_;
  size_t size_ = 0;  // bytes in the file now
};

// Hands every line on cut to at most `max_chars` characters, so that a server answer or
// anything else of unbounded length adds only its start to the log.
class ClippedLog : public Log {
 public:
  ClippedLog(Log& inner, size_t max_chars) : inner_(inner), max_(max_chars) {}
  void line(std::string_view text) override;

 private:
  Log& inner_;
  size_t max_;
};
// Long enough for every line the app writes of its own, and a few hundred characters of an answer.
inline constexpr size_t kLogLineMaxChars = 600;

class MemoryLog : public Log {
 public:
  void line(std::string_view text) override { lines_.emplace_back(text); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool has(std::string_view text) const;        // a line equal to text
  bool contains(std::string_view text) const;   // a line containing text
  size_t count(std::string_view text) const;    // lines equal to text
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// Sends every line to two logs (the real log and a recorder the headless driver reads).
class TeeLog : public Log {
 public:
  TeeLog(Log& a, Log& b) : a_(a), b_(b) {}
  void line(std::string_view text) override {
    a_.line(text);
    b_.line(text);
  }

 private:
  Log& a_;
  Log& b_;
};

}  // namespace quillo
