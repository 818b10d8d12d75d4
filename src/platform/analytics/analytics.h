#pragma once
// Named analytics events with optional key/value data.

#include <string>
#include <utility>
#include <vector>

namespace quillo {

using EventData = std::vector<std::pair<std::string, std::string>>;

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void event(const std::string& name, const EventData& data = {}) = 0;
};

// One JSON object per line, appended to a file in the data folder; at `cap_bytes` the file is
// moved to "<path>.1" and a new one begun.
class FileAnalytics : public Analytics {
 public:
  explicit FileAnalytics(std::string path, size_t cap_bytes = 1024 * 1024) : path_(std::move(path)), cap_(cap_bytes) {}
  void event(const std::string& name, const EventData& data) override;

 private:
  std::string path_;
  size_t cap_;
};

class RecordedAnalytics : public Analytics {
 public:
  struct Event {
    std::string name;
    EventData data;
  };
  void event(const std::string& name, const EventData& data) override { events_.push_back({name, data}); }
  const std::vector<Event>& events() const { return events_; }
  size_t count(const std::string& name) const;

 private:
  std::vector<Event> events_;
};

}  // namespace quillo
