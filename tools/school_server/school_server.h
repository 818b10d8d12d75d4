#pragma once
// Reference school server: answers the app's school endpoints, the branch directory and the
// practice-platform pages, for development and tests. Loopback only unless told otherwise.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillo::school {

class Store;

// The app's shipped form-hash value. A secret: never logged.
inline constexpr const char* kDefaultFormHash = "QUILLOAB2026";
// The account check's failure answer; the app recognises it by its 25 characters.
inline constexpr const char* kUnknownAccountText = "Usuario nao encontrado!!!";
// An accepted upload: the app reads "relatório salvo!" at characters 2 to 17.
inline constexpr const char* kReportSavedText = "\"relatório salvo!\"";

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string db_path;
  std::string form_hash = kDefaultFormHash;
  std::string domain = "@quillo.test";
  bool seed = false;
  int slow_ms = 0;  // delay before every answer
  // The cap of every request body, forms included; a longer one is refused with 413.
  size_t max_body_bytes = 1024 * 1024;
  // Connections are answered by this many threads; one connection carries one request.
  int threads = 64;
  // A request must have arrived whole within this time of its connection, or the connection
  // is closed: a client that drips its headers holds a thread only that long.
  int read_limit_ms = 10000;
  // One line per request (method, path, status). Empty: standard error.
  std::function<void(const std::string&)> log;
};

class SchoolServer {
 public:
  explicit SchoolServer(ServerOptions options);
  ~SchoolServer();
  SchoolServer(const SchoolServer&) = delete;
  SchoolServer& operator=(const SchoolServer&) = delete;

  // Opens the database (seeding it when asked), binds and answers on a thread of its own.
  // False, with error() set, when the database or the address cannot be opened, also when
  // another server already listens on the port (the port is never shared).
  bool start();
  // Ends the listening thread; waits for requests in progress. Safe to call twice.
  void stop();

  int port() const;
  // "http://host:port", the prefix of the links it serves.
  std::string base_url() const;
  const std::string& error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct CommandLine {
  ServerOptions options;
  bool help = false;
  std::string error;  // empty when the arguments are usable
};

// Arguments without the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);
const char* usage_text();

}  // namespace quillo::school
