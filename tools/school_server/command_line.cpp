/*
 * Turns the server's arguments into a CommandLine in one pass from left to right. Switches are
 * handled first, then each remaining flag takes the next argument as its value and checks it
 * before storing it. The first problem ends the pass with a message in the result's error; nothing
 * is printed here.
 */
#include <charconv>
#include <string_view>

#include "school_server/school_server.h"

namespace quillo::school {

namespace {

// The whole text must be a number within low..high: "80x" stops before its end, and a value too
// big for int sets ec. On failure out keeps its earlier value, so a default survives.
bool to_int(std::string_view s, int low, int high, int& out) {
  int value = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || value < low || value > high) return false;
  out = value;
  return true;
}

}  // namespace

const char* usage_text() {
  return "usage: quillo-school-server --port P --db FILE [--seed] [--form-hash VALUE]\n"
         "                            [--host 127.0.0.1] [--domain @quillo.test] [--slow-ms N]\n"
         "  --port P          port to listen on; 0 picks a free one (default 0)\n"
         "  --db FILE         SQLite database, created when missing\n"
         "  --seed            add the demo accounts, reports, links and branch directory (idempotent)\n"
         "  --form-hash VALUE the form-hash value the app sends (default: the app's own)\n"
         "  --host ADDRESS    address to bind (default 127.0.0.1)\n"
         "  --domain SUFFIX   e-mail domain suffix of the demo accounts (default @quillo.test)\n"
         "  --slow-ms N       wait N milliseconds before every answer\n"
         "Prints \"listening on HOST:PORT\" once ready; stops on SIGINT or SIGTERM.\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  // Returns a copy of cl, so the result also carries the options, and a help request, read before
  // the error.
  auto fail = [&cl](const std::string& message) {
    cl.error = message;
    return cl;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      cl.help = true;
      continue;
    }
    if (flag == "--seed") {
      cl.options.seed = true;
      continue;
    }
    if (flag != "--port" && flag != "--db" && flag != "--form-hash" && flag != "--host" && flag != "--domain" &&
        flag != "--slow-ms") {
      return fail("unknown argument: " + flag);
    }
    if (i + 1 >= args.size()) return fail(flag + " needs a value");
    // The value may itself look like a flag: "--db --seed" sets the path to "--seed" and adds no
    // demo accounts. A repeated flag overwrites the earlier value.
    const std::string& value = args[++i];
    if (flag == "--port") {
      if (!to_int(value, 0, 65535, cl.options.port)) return fail("--port needs a number from 0 to 65535");
    } else if (flag == "--slow-ms") {
      if (!to_int(value, 0, 600000, cl.options.slow_ms)) return fail("--slow-ms needs a number from 0 to 600000");
    } else if (flag == "--db") {
      cl.options.db_path = value;
    } else if (flag == "--form-hash") {
      // The value itself is never echoed.
      if (value.empty()) return fail("--form-hash must not be empty");
      cl.options.form_hash = value;
    } else if (flag == "--host") {
      if (value.empty()) return fail("--host must not be empty");
      cl.options.host = value;
    } else if (flag == "--domain") {
      if (value.size() < 2 || value[0] != '@') return fail("--domain must look like @example.org");
      cl.options.domain = value;
    }
  }
  // Tested after the loop because flags come in any order. An empty --db value is caught here too,
  // and --help lifts the requirement.
  if (!cl.help && cl.options.db_path.empty()) return fail("--db is required");
  return cl;
}

}  // namespace quillo::school
