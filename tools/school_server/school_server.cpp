#include "school_server/school_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "school_server/school_store.h"

namespace quillo::school {

namespace {

using Json = nlohmann::ordered_json;
using Fields = httplib::Params;
using httplib::Request;
using httplib::Response;

constexpr const char* kCheckUserPath = "/telvo_app/quillo/check_user_new.php";
constexpr const char* kSavePath = "/telvo_app/quillo/save_data.php";
constexpr const char* kLoadPath = "/telvo_app/quillo/load_user2.php";
constexpr const char* kLinksPath = "/telvo_app/quillo/get_links.php";
constexpr const char* kDirectoryPath = "/filiais-zr/dadosc/get2";

// A request that lacks a field the endpoint needs.
struct MissingField {
  std::string name;
};

// Routes are regular expressions; the paths hold dots.
std::string exact_route(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

const std::string& require(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) throw MissingField{name};
  return it->second;
}

// Takes as long for a wrong first character as for a wrong last one.
bool same_secret(std::string_view given, std::string_view expected) {
  unsigned diff = given.size() == expected.size() ? 0u : 1u;
  size_t n = std::max(given.size(), expected.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

std::optional<int32_t> parse_counter(std::string_view s) {
  int32_t value = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, value);
  if (s.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}


std::string utc_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void answer_text(Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "text/plain; charset=utf-8");
}

void answer_json(Response& res, const Json& doc) {
  res.status = 200;
  res.set_content(doc.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void answer_page(Response& res, const std::string& title, const std::string& body_html) {
  res.status = 200;
  res.set_content("<!doctype html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
                      "</title></head>\n<body><h1>" + html_escape(title) + "</h1>\n" + body_html +
                      "\n<p><small>Quillo reference practice platform</small></p></body></html>\n",
                  "text/html; charset=utf-8");
}

// Log lines stay one line, whatever a request path holds.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 300)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}


// The socket of one connection, read against a deadline for the whole request: a client that
// sends its request a byte at a time cannot hold a thread longer than the read limit.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int fd, std::chrono::steady_clock::time_point read_deadline, int write_limit_ms)
      : fd_(fd), deadline_(read_deadline), write_limit_ms_(write_limit_ms) {}

  bool is_readable() const override { return have_ > 0 || wait(POLLIN, read_ms_left()); }
  bool is_writable() const override { return wait(POLLOUT, write_limit_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (have_ == 0) {
      // The library reads the request head one byte per call: read ahead into a buffer.
      if (!wait(POLLIN, read_ms_left())) return -1;
      ssize_t n;
      do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      have_ = static_cast<size_t>(n);
      at_ = 0;
    }
    const size_t n = std::min(size, have_);
    std::memcpy(ptr, buffer_ + at_, n);
    at_ += n;
    have_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int read_ms_left() const {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

  bool wait(short events, int ms) const {
    pollfd p{fd_, events, 0};
    int n;
    do {
      n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
  }

  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  int write_limit_ms_;
  char buffer_[4096];
  size_t at_ = 0;
  size_t have_ = 0;
};

// The HTTP library's server, with three changes against clients that misbehave: the listening
// socket is never shared (no SO_REUSEPORT, so a second server on the port fails to start),
// its backlog is larger than the library's 5, and each connection carries one request read
// against a deadline.
class GuardedHttpServer : public httplib::Server {
 public:
  static constexpr int kBacklog = 128;
  int read_limit_ms = 10000;
  int write_limit_ms = 5000;

  GuardedHttpServer() {
    set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
  }

  // Called after a bind: listen() again only changes the backlog of the bound socket.
  bool widen_backlog() { return ::listen(svr_sock_, kBacklog) == 0; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    DeadlineStream stream(sock, std::chrono::steady_clock::now() + std::chrono::milliseconds(read_limit_ms),
                          write_limit_ms);
    bool closed = false;
    const bool ok = process_request(stream, true, closed, nullptr);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
};

// The form fields, from the body only (a query string never supplies one). Bodies are read here,
// not by the library, so that one cap holds for every body: the library has a fixed cap of its
// own for forms (8 KiB) that no option changes. Empty, with `status` set,
// when the body is over the cap (413) or cannot be read whole (400).
std::optional<Fields> read_fields(const Request& req, const httplib::ContentReader& reader, size_t cap,
                                  int& status) {
  // A declared length over the cap is refused by the library before any of it is read.
  const std::string declared = req.get_header_value("Content-Length");
  uint64_t length = 0;
  const auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
  const bool declared_over = ec == std::errc() && end == declared.data() + declared.size() && length > cap;
  size_t total = 0;
  auto within = [&total, cap](size_t n) {
    total += n;
    return total <= cap;
  };
  Fields fields;
  if (req.is_multipart_form_data()) {
    std::vector<std::pair<std::string, std::string>> parts;
    const bool whole = reader(
        [&parts](const httplib::MultipartFormData& part) {
          parts.emplace_back(part.name, std::string());
          return true;
        },
        [&](const char* data, size_t n) {
          if (!within(n) || parts.empty()) return false;
          parts.back().second.append(data, n);
          return true;
        });
    if (!whole) {
      status = total > cap || declared_over ? 413 : 400;
      return std::nullopt;
    }
    for (auto& [name, value] : parts) fields.emplace(std::move(name), std::move(value));
    return fields;
  }
  std::string body;
  const bool whole = reader([&](const char* data, size_t n) {
    if (!within(n)) return false;
    body.append(data, n);
    return true;
  });
  if (!whole) {
    status = total > cap || declared_over ? 413 : 400;
    return std::nullopt;
  }
  httplib::detail::parse_query_text(body, fields);
  return fields;
}
}  // namespace

struct SchoolServer::Impl {
  ServerOptions options;
  std::unique_ptr<Store> store;
  GuardedHttpServer http;
  std::thread thread;
  std::atomic<bool> finished{false};
  int port = 0;
  std::string error;

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;

  std::mutex log_mutex;

  void log(const std::string& line) {
    if (options.log) {
      options.log(line);
      return;
    }
    std::lock_guard lock(log_mutex);
    std::cerr << line << '\n';
  }

  std::string base_url() const {
    std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    return "http://" + host + ":" + std::to_string(port);
  }

  // Every school endpoint checks the form hash before anything else.
  void post(const char* path, std::function<void(const Fields&, Response&)> handle) {
    // Every POST comes through the content reader, an empty body too.
    http.Post(exact_route(path), [this, handle](const Request& req, Response& res,
                                                const httplib::ContentReader& reader) {
      int status = 400;
      std::optional<Fields> fields = read_fields(req, reader, options.max_body_bytes, status);
      if (!fields) {
        const std::string cap = std::to_string(options.max_body_bytes);
        answer_text(res, status,
                    status == 413 ? "request refused: the body is over " + cap + " bytes"
                                  : "request refused: the body could not be read");
        return;
      }
      answer_form(*fields, res, handle);
    });
  }

  void answer_form(const Fields& fields, Response& res, const std::function<void(const Fields&, Response&)>& handle) {
    auto hash = fields.find("myform_hash");
    if (hash == fields.end() || !same_secret(hash->second, options.form_hash)) {
      answer_text(res, 403, "forbidden");
      return;
    }
    try {
      handle(fields, res);
    } catch (const MissingField& missing) {
      answer_text(res, 400, "missing field: " + missing.name);
    }
  }

  void check_user(const Fields& fields, Response& res) {
    auto account = store->find_account(require(fields, "Email"));
    if (!account) {
      answer_text(res, 200, kUnknownAccountText);
      return;
    }
    answer_json(res, Json{{"name", account->name},
                          {"full_name", account->full_name},
                          {"course_name", account->course_name},
                          {"email", account->email}});
  }

  void save_report(const Fields& fields, Response& res) {
    Report report;
    report.app_id = require(fields, "app_id");
    report.matricula = require(fields, "Matricula");
    report.email = require(fields, "Email");
    for (const auto& counter : counter_fields()) {
      auto value = parse_counter(require(fields, counter.form_name));
      if (!value) {
        answer_text(res, 400, "not a decimal integer: " + counter.form_name);
        return;
      }
      report.counters.push_back(*value);
    }
    std::string key = report_key(report.matricula, report.email);
    if (key.empty()) {
      answer_text(res, 400, "no student: Matricula and Email are both NULL");
      return;
    }
    report.saved_at = utc_now();
    store->save_report(key, report);
    answer_text(res, 200, kReportSavedText);
  }

  void load_report(const Fields& fields, Response& res) {
    require(fields, "app_id");
    std::string key = report_key(require(fields, "matricula"), require(fields, "email"));
    std::optional<Report> report = key.empty() ? std::nullopt : store->find_report(key);
    if (!report) {
      // The app reads a 4-character answer as "no report".
      answer_text(res, 200, "[{}]");
      return;
    }
    Json row{{"id", std::to_string(report->id)},
             {"data", report->saved_at},
             {"app_id", report->app_id},
             {"cod_aluno", report->matricula},
             {"email", report->email}};
    const auto& counters = counter_fields();
    for (size_t i = 0; i < counters.size(); ++i) row[counters[i].answer_key] = std::to_string(report->counters[i]);
    answer_json(res, Json::array({row}));
  }

  void links(const Fields& fields, Response& res) {
    require(fields, "Email");
    std::map<std::string, std::string> stored;
    for (auto& [name, url] : store->links()) stored[name] = url;
    Json row = Json::object();
    for (const auto& name : link_names()) {
      auto it = stored.find(name);
      if (it == stored.end()) continue;
      row[name] = it->second.starts_with('/') ? base_url() + it->second : it->second;
    }
    answer_json(res, Json::array({row}));
  }

  void directory(Response& res) {
    Json rows = Json::array();
    for (const auto& row : store->branches()) rows.push_back(Json(std::vector<std::string>(row.begin(), row.end())));
    answer_json(res, rows);
  }

  static void activity_page(const Request& req, Response& res) {
    std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    answer_page(res, "Checkpoint " + name,
                "<p>Atividade de prática <b>" + html_escape(name) + "</b>.</p>\n<p><button>Começar</button></p>");
  }

  static void auth_page(const Request& req, Response& res) {
    std::string who = req.has_param("email") ? req.get_param_value("email") : req.get_param_value("matricula");
    std::string activity = req.get_param_value("activity");
    std::string body = "<p>Entrando como <b>" + html_escape(who) + "</b>.</p>";
    // Only pages of this platform are linked, never a URL from the query.
    if (activity.starts_with("/activity/")) {
      body += "\n<p><a href=\"" + html_escape(activity) + "\">Abrir " + html_escape(activity) + "</a></p>";
    }
    answer_page(res, "Entrar", body);
  }

  void slow_down() {
    if (options.slow_ms <= 0) return;
    std::unique_lock lock(stop_mutex);
    stop_cv.wait_for(lock, std::chrono::milliseconds(options.slow_ms), [this] { return stopping; });
  }

  void install_routes() {
    http.set_payload_max_length(options.max_body_bytes);
    http.set_logger([this](const Request& req, const Response& res) {
      log(printable(req.method) + " " + printable(req.path) + " " + std::to_string(res.status));
    });
    http.set_pre_routing_handler([](const Request& req, Response& res) {
      // Checked before the body is read: the library would inflate a compressed body whole,
      // whatever it grows to, before any cap or check.
      if (req.has_header("Content-Encoding")) {
        answer_text(res, 415, "request refused: Content-Encoding is not accepted");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // After the request is read and handled, so the delay never counts against the read limit.
    http.set_post_routing_handler([this](const Request&, Response&) { slow_down(); });
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      answer_text(res, res.status, res.status == 404 ? "not found" : "request refused");
      return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([this](const Request&, Response& res, std::exception_ptr ep) {
      std::string what = "unknown";
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      log("error: " + printable(what));
      answer_text(res, 500, "internal error");
    });

    post(kCheckUserPath, [this](const Fields& f, Response& res) { check_user(f, res); });
    post(kSavePath, [this](const Fields& f, Response& res) { save_report(f, res); });
    post(kLoadPath, [this](const Fields& f, Response& res) { load_report(f, res); });
    post(kLinksPath, [this](const Fields& f, Response& res) { links(f, res); });
    http.Get(exact_route(kDirectoryPath), [this](const Request&, Response& res) { directory(res); });
    http.Get("/activity/([^?#]+?)/?", activity_page);
    http.Get("/wp-json/app/auth/?", auth_page);
  }
};

SchoolServer::SchoolServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

SchoolServer::~SchoolServer() { stop(); }

bool SchoolServer::start() {
  Impl& m = *impl_;
  if (m.thread.joinable()) return true;
  if (m.options.db_path.empty()) {
    m.error = "no database file given";
    return false;
  }
  try {
    m.store = std::make_unique<Store>(m.options.db_path);
    if (m.options.seed) seed_demo_data(*m.store, m.options.domain);
  } catch (const std::exception& e) {
    m.error = e.what();
    return false;
  }
  m.install_routes();
  const int threads = std::max(1, m.options.threads);
  m.http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  m.http.read_limit_ms = std::max(1, m.options.read_limit_ms);
  if (m.options.port == 0) {
    m.port = m.http.bind_to_any_port(m.options.host);
  } else {
    m.port = m.http.bind_to_port(m.options.host, m.options.port) ? m.options.port : -1;
  }
  if (m.port <= 0) {
    m.error = "cannot bind " + m.options.host + ":" + std::to_string(m.options.port) +
              " (is another server listening on it?)";
    return false;
  }
  if (!m.http.widen_backlog()) {
    m.error = "cannot listen on " + m.options.host + ":" + std::to_string(m.port) + ": " + std::strerror(errno);
    return false;
  }
  m.thread = std::thread([&m] {
    m.http.listen_after_bind();
    m.finished = true;
  });
  while (!m.http.is_running() && !m.finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (m.finished) {
    m.thread.join();
    m.error = "cannot listen on " + m.options.host + ":" + std::to_string(m.port);
    return false;
  }
  return true;
}

void SchoolServer::stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  {
    std::lock_guard lock(m.stop_mutex);
    m.stopping = true;
  }
  m.stop_cv.notify_all();
  m.http.stop();
  m.thread.join();
}

int SchoolServer::port() const { return impl_->port; }
std::string SchoolServer::base_url() const { return impl_->base_url(); }
const std::string& SchoolServer::error() const { return impl_->error; }

}  // namespace quillo::school
