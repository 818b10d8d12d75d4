#pragma once
// An httplib server on a loopback port, answering on a thread of its own. start() returns only
// once the server accepts connections: a stop() that came before the listen loop started would
// be lost, and the loop, and the test waiting for it, would run forever.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillo::testing {

class LoopbackServer {
 public:
  explicit LoopbackServer(httplib::Server& server) : server_(server) {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // False when no port could be bound or the listen loop ended at once.
  bool start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      ended_ = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && !ended_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_.is_running();
  }

  void stop() {
    if (!thread_.joinable()) return;
    // A stop before the loop runs would be lost: wait for it (or for its end) first.
    while (!server_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }

 private:
  httplib::Server& server_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  int port_ = -1;
};

}  // namespace quillo::testing
