// quillo-school-server: the reference school server for development and tests.

#include <pthread.h>

#include <csignal>
#include <iostream>

#include "school_server/school_server.h"

namespace {

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillo::school;
  CommandLine cl = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::cout << usage_text();
    return 0;
  }
  if (!cl.error.empty()) {
    std::cerr << "quillo-school-server: " << cl.error << "\n" << usage_text();
    return 2;
  }
  if (!is_loopback(cl.options.host)) {
    std::cerr << "quillo-school-server: warning: listening beyond this machine on " << cl.options.host << "\n";
  }

  // Signals are taken by sigwait below, so the server threads never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must come before start(): a new thread inherits the mask of its creator, and sigwait needs the
  // signals blocked in this thread too.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  SchoolServer server(cl.options);
  if (!server.start()) {
    std::cerr << "quillo-school-server: " << server.error() << "\n";
    return 1;
  }
  // Prints port(), not the option: with port 0 the real number is known only after the bind.
  std::cout << "listening on " << cl.options.host << ":" << server.port() << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.stop();
  std::cerr << "quillo-school-server: stopped\n";
  return 0;
}
