/*
 * Keeps one record per frame in memory and boils the records down to a single JSON object of
 * percentiles, maxima and counts. The run adds frames and memory readings as it goes, then asks
 * for the text or has it written to a path; no figure is worked out before that. Drawing times
 * come in two kinds, by the clock and by the main thread's CPU, and frames that opened a scene are
 * left out of some of the budget counts.
 */
#include "app/frame_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace quillo {

namespace {

// The nearest-rank percentile (p in 0..100) of unsorted figures; 0 for none.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Ten figures at p 95 give ceil(9.5) = 10, so the largest is taken; three at p 50 give rank 2,
  // the middle one.
  const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  // Ranks start at 1 and indexes at 0; the clamp keeps p 0 from reaching before the first element.
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

double rounded(double ms) { return std::round(ms * 1000.0) / 1000.0; }

}  // namespace

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  // The second field counts resident pages, not bytes: 25600 pages of 4096 bytes are 100 MiB.
  if (!(statm >> pages >> resident)) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void FrameReport::note_memory(double mib) {
  rss_last_mib_ = mib;
  rss_peak_mib_ = std::max(rss_peak_mib_, mib);
}

void FrameReport::add(double update_ms, double draw_ms, double draw_cpu_ms, bool load, const std::string& scene) {
  frames_.push_back({update_ms, draw_ms, draw_cpu_ms, load, scene});
}

size_t FrameReport::over_budget_outside_loads(bool cpu) const {
  return static_cast<size_t>(std::count_if(frames_.begin(), frames_.end(), [cpu](const Frame& f) {
    return !f.load && (cpu ? f.draw_cpu_ms : f.draw_ms) > kBudgetMs;
  }));
}

std::string FrameReport::json() const {
  std::vector<double> draw, cpu, update;
  size_t over = 0, loads = 0;
  for (const Frame& f : frames_) {
    draw.push_back(f.draw_ms);
    cpu.push_back(f.draw_cpu_ms);
    update.push_back(f.update_ms);
    over += f.draw_ms > kBudgetMs;
    loads += f.load;
  }
  nlohmann::ordered_json j;
  j["frames"] = frames_.size();
  j["p50_ms"] = rounded(percentile(draw, 50));
  j["p95_ms"] = rounded(percentile(draw, 95));
  j["max_ms"] = rounded(draw.empty() ? 0 : *std::max_element(draw.begin(), draw.end()));
  j["over_16_7"] = over;
  j["over_16_7_outside_loads"] = over_budget_outside_loads();
  j["loads"] = loads;
  j["cpu_p95_ms"] = rounded(percentile(cpu, 95));
  j["cpu_max_ms"] = rounded(cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end()));
  j["cpu_over_16_7_outside_loads"] = over_budget_outside_loads(true);
  j["rss_peak_mib"] = rounded(rss_peak_mib_);
  j["rss_end_mib"] = rounded(rss_last_mib_);
  j["update_p50_ms"] = rounded(percentile(update, 50));
  j["update_p95_ms"] = rounded(percentile(update, 95));
  j["update_max_ms"] = rounded(update.empty() ? 0 : *std::max_element(update.begin(), update.end()));
  // The five slowest drawings outside loads, to know where to look.
  std::vector<size_t> order;
  // Indexes are sorted rather than frames, so that the report can still name the frame number.
  for (size_t k = 0; k < frames_.size(); ++k)
    if (!frames_[k].load) order.push_back(k);
  const size_t n = std::min<size_t>(5, order.size());
  // Just the first n places end up in order, slowest first; the rest stay unsorted.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                    [&](size_t a, size_t b) { return frames_[a].draw_ms > frames_[b].draw_ms; });
  j["slowest_outside_loads"] = nlohmann::ordered_json::array();
  for (size_t k = 0; k < n; ++k) {
    const Frame& f = frames_[order[k]];
    j["slowest_outside_loads"].push_back({{"frame", order[k]}, {"draw_ms", rounded(f.draw_ms)}, {"cpu_ms", rounded(f.draw_cpu_ms)}, {"scene", f.scene}});
  }
  // Frame by frame, for tools that compare runs: the CPU time of each drawing, and the loads.
  j["frame_cpu_ms"] = nlohmann::ordered_json::array();
  j["load_frames"] = nlohmann::ordered_json::array();
  for (size_t k = 0; k < frames_.size(); ++k) {
    j["frame_cpu_ms"].push_back(std::round(frames_[k].draw_cpu_ms * 100.0) / 100.0);
    if (frames_[k].load) j["load_frames"].push_back(k);
  }
  return j.dump(2) + "\n";
}

bool FrameReport::write(const std::string& path, std::string& error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << json();
  // Closing before the test flushes the buffer, so a full disk is caught here as well as a path
  // that could not be opened.
  out.close();
  if (!out) {
    error = "cannot write the frame report " + path;
    return false;
  }
  return true;
}

}  // namespace quillo
