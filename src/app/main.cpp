/*
 * Parses the command line and runs the app; the exit code is 0 for help, 2 for bad arguments, 1
 * for a standard exception, and otherwise run_app's result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  quillo::AppOptions options;
  std::string message;
  if (!quillo::parse_args(args, options, message)) {
    if (message == "help") {
      std::cout << quillo::usage();
      return 0;
    }
    std::cerr << "quillo: " << message << "\n" << quillo::usage();
    return 2;
  }
  try {
    return quillo::run_app(options);
  } catch (const std::exception& e) {
    std::cerr << "quillo: " << e.what() << "\n";
    return 1;
  }
}
