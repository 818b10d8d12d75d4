// What hostile input costs: a progressive JPEG of 20,000 tiny scans, a 1 GiB file named .jpg
// offered to the image picker, a camera recording of 16000 × 16000 frames, and a normal request
// to the school server behind 100 half-open connections. Each is refused (or answered) within
// its goal of time and of peak memory (the growth of the process's peak resident memory, reset
// before each run).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/picker/picker.h"
#include "platform/picture/picture.h"
#include "school_server/school_server.h"
#include "support/fixture.h"
#include "support/hostile_media.h"

namespace quillo {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double status_mib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string want = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::stod(line.substr(want.size())) / 1024.0;  // kB
  return 0;
}

// The peak resident memory starts again from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_growth_mib(double resident_before) { return status_mib("VmHWM") - resident_before; }

void goals(benchmark::State& state, double seconds, double goal_seconds, double mib, double goal_mib) {
  state.counters["seconds"] = seconds;
  state.counters["peak_MiB"] = mib;
  state.counters["goal"] = goal_seconds;
  state.counters["vs_goal"] = seconds / goal_seconds;
  state.counters["mem_goal_MiB"] = goal_mib;
  state.counters["mem_vs_goal"] = mib / goal_mib;
}

// Times `run` (once a benchmark iteration) and its peak memory; reports the worst run.
template <typename Run>
void measure(benchmark::State& state, double goal_seconds, double goal_mib, Run run) {
  double worst_s = 0, worst_mib = 0;
  for (auto _ : state) {
    reset_peak();
    const double before = status_mib("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    worst_s = std::max(worst_s, took.count());
    worst_mib = std::max(worst_mib, peak_growth_mib(before));
  }
  goals(state, worst_s, goal_seconds, worst_mib, goal_mib);
}

// 49 megapixels, 20,000 scans after the first four: the picture of the report (90 s, 570 MB).
void Goal_HostileProgressiveJpeg(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = testing::repeated_scan_jpeg(7000, 7000, 20000);
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / kMiB;
  measure(state, 1.0, 200, [&] {
    std::string error;
    auto pic = decode_picture(bytes, &error);
    if (pic) state.SkipWithError("the hostile picture decoded");
    benchmark::DoNotOptimize(pic);
  });
}
BENCHMARK(Goal_HostileProgressiveJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

// A valid progression of 190 scans, one coefficient each, on a 12-megapixel photo: refused by the
// scan limit.
void Goal_ManyScanProgressiveJpeg(benchmark::State& state) {
  static const auto scans = testing::one_coefficient_a_scan();
  static const std::vector<uint8_t> bytes = testing::flat_jpeg(4000, 3000, &scans);
  measure(state, 1.0, 200, [&] {
    std::string error;
    auto pic = decode_picture(bytes, &error);
    if (pic) state.SkipWithError("the picture of 190 scans decoded");
    benchmark::DoNotOptimize(pic);
  });
}
BENCHMARK(Goal_ManyScanProgressiveJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

// A sparse 1 GiB file that starts as a small JPEG, picked (report: 1.1 GB read before the check).
void Goal_PickerHugeFile(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/big.jpg";
  if (!testing::sparse_file(path, testing::flat_jpeg(64, 64), 1ull << 30)) {
    state.SkipWithError("no sparse file");
    return;
  }
  ScriptedImagePicker picker;
  measure(state, 0.05, 16, [&] {
    PickResult got;
    picker.open([&](const PickResult& r) { got = r; });
    picker.pick(path, 0);
    if (got.picture) state.SkipWithError("the 1 GiB file was taken as a picture");
  });
}
BENCHMARK(Goal_PickerHugeFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// A camera recording of 16000 × 16000 MJPEG frames (report: 3.5 GB, six frames queued).
void Goal_CameraHugeFrames(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/huge.mjpeg";
  testing::write_file(path, testing::flat_jpeg(16000, 16000, nullptr, 10));
  measure(state, 1.0, 64, [&] {
    auto cam = make_file_camera(path, true);
    auto feed = cam->open(cam->devices().at(0), 1280, 720);
    feed->start();
    for (int k = 0; k < 10 && feed->running(); ++k) feed->update(1.0 / 30);
    if (feed->running() || feed->frame()) state.SkipWithError("the huge recording plays");
  });
}
BENCHMARK(Goal_CameraHugeFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// A normal request to the reference server while 100 connections (more than its 64 answering
// threads) are open and silent (report: 9.5 s). Loopback only.
void Goal_SchoolServerBehindHalfOpenConnections(benchmark::State& state) {
  testing::TempDir dir;
  school::ServerOptions o;
  o.db_path = dir.path() + "/school.db";
  o.seed = true;
  o.log = [](const std::string&) {};
  school::SchoolServer server(o);
  if (!server.start()) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  std::vector<int> silent;
  for (int k = 0; k < 100; ++k) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) silent.push_back(fd);
    else ::close(fd);
  }
  double worst = 0;
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(15);
    const auto t0 = std::chrono::steady_clock::now();
    auto res = client.Get("/filiais-zr/dadosc/get2");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    if (!res || res->status != 200) state.SkipWithError("no answer");
    worst = std::max(worst, took.count());
  }
  for (int fd : silent) ::close(fd);
  state.counters["silent_connections"] = static_cast<double>(silent.size());
  state.counters["seconds"] = worst;
  state.counters["goal"] = 0.1;
  state.counters["vs_goal"] = worst / 0.1;
}
BENCHMARK(Goal_SchoolServerBehindHalfOpenConnections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quillo
