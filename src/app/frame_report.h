#pragma once
// How long each frame of a headless run took to draw, when every frame is drawn as a device
// would: the figures a run is judged by, written as one JSON object. A load is the frame that
// opens a scene (its first drawing reads and lays out everything new), counted apart.

#include <time.h>

#include <string>
#include <vector>

namespace quillo {

// The calling thread's CPU time in milliseconds.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class FrameReport {
 public:
  static constexpr double kBudgetMs = 1000.0 / 60.0;

  // One frame: its update and drawing times (the drawing also as the main thread's own CPU
  // time, which a busy machine does not stretch), whether it opened a scene, which scene shows.
  void add(double update_ms, double draw_ms, double draw_cpu_ms, bool load, const std::string& scene);

  // {"frames", "p50_ms", "p95_ms", "max_ms", "over_16_7", "over_16_7_outside_loads"} of the
  // drawing, the update's own figures beside them and the slowest frames outside loads.
  std::string json() const;
  bool write(const std::string& path, std::string& error) const;
  // The process's resident memory now, noted beside the frames (peak and last).
  void note_memory(double resident_mib);

  size_t frames() const { return frames_.size(); }
  // Drawings over the budget outside loads, by the clock or by the CPU time they took.
  size_t over_budget_outside_loads(bool cpu = false) const;

 private:
  struct Frame {
    double update_ms, draw_ms, draw_cpu_ms;
    bool load;
    std::string scene;
  };
  std::vector<Frame> frames_;
  double rss_peak_mib_ = 0, rss_last_mib_ = 0;
};

// The process's resident memory in MiB (Linux), 0 where it cannot be read.
double resident_mib();

}  // namespace quillo
