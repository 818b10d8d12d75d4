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

// stderr plus an append-only file (the file is optional).
class StdLog : public Log {
 public:
  explicit StdLog(std::string file_path = {}, bool to_stderr = true);
  void line(std::string_view text) override;
  const std::string& file_path() const { return path_; }

 private:
  std::string path_;
  std::ofstream file_;
  bool to_stderr_;
};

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
