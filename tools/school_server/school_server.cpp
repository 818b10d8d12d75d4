#include "school_server/school_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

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
// What arrived while the connection waited for its request comes first.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int fd, std::chrono::steady_clock::time_point read_deadline, int write_limit_ms,
                 std::string arrived = {})
      : fd_(fd), deadline_(read_deadline), write_limit_ms_(write_limit_ms), arrived_(std::move(arrived)) {}

  bool is_readable() const override {
    return arrived_at_ < arrived_.size() || have_ > 0 || wait(POLLIN, read_ms_left());
  }
  bool is_writable() const override { return wait(POLLOUT, write_limit_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (arrived_at_ < arrived_.size()) {
      const size_t n = std::min(size, arrived_.size() - arrived_at_);
      std::memcpy(ptr, arrived_.data() + arrived_at_, n);
      arrived_at_ += n;
      return static_cast<ssize_t>(n);
    }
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
  std::string arrived_;
  size_t arrived_at_ = 0;
  char buffer_[4096];
  size_t at_ = 0;
  size_t have_ = 0;
};

// True once `got` holds a whole request, or as much of it as is worth waiting for: the head,
// and the body its Content-Length gives (not one the handler refuses by its size, nor a body
// that waits for "100 Continue" or comes in chunks: those are read by the handler).
bool request_arrived(const std::string& got, size_t max_body) {
  const size_t end = got.find("\r\n\r\n");
  if (end == std::string::npos) return got.size() > 64 * 1024;  // a head this long is refused anyway
  std::string head = got.substr(0, end + 2);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (head.find("\r\nexpect:") != std::string::npos || head.find("\r\ntransfer-encoding:") != std::string::npos) return true;
  const size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return true;
  size_t length = 0;
  const char* from = head.data() + at + 17;
  while (*from == ' ' || *from == '\t') ++from;
  const auto parsed = std::from_chars(from, head.data() + head.size(), length);
  if (parsed.ec != std::errc() || length > max_body) return true;
  return got.size() - (end + 4) >= length;
}

// Connections whose request has not arrived yet wait here, on one thread, not on the answering
// threads: a crowd of clients that connect and send nothing (or a byte now and then) holds up no
// one. A request that has arrived goes to the answering threads; a connection still waiting at
// the read limit is closed.
class WaitingRoom {
 public:
  using Serve = std::function<void(int fd, std::string arrived, std::chrono::steady_clock::time_point deadline)>;
  static constexpr size_t kMaxWaiting = 512;

  WaitingRoom(int read_limit_ms, size_t max_body, Serve serve)
      : limit_(read_limit_ms), max_body_(max_body), serve_(std::move(serve)) {
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~WaitingRoom() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    wake();
    thread_.join();
    for (const Waiting& w : waiting_) ::close(w.fd);
    for (const Waiting& w : arriving_) ::close(w.fd);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  void add(int fd) {
    {
      std::lock_guard lock(m_);
      arriving_.push_back({fd, std::chrono::steady_clock::now() + limit_, {}});
    }
    wake();
  }

 private:
  struct Waiting {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string got;
  };

  void wake() {
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
  }

  void run() {
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(m_);
        if (stop_) return;
        for (Waiting& w : arriving_) {
          if (waiting_.size() < kMaxWaiting) waiting_.push_back(std::move(w));
          else ::close(w.fd);  // too many at once: the newest are turned away
        }
        arriving_.clear();
      }
      const auto now = std::chrono::steady_clock::now();
      auto next = now + limit_;
      polled.assign(1, pollfd{wake_[0], POLLIN, 0});
      for (const Waiting& w : waiting_) {
        polled.push_back({w.fd, POLLIN, 0});
        next = std::min(next, w.deadline);
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(ms, 0) + 1)) < 0 && errno != EINTR) return;
      if (polled[0].revents) {
        char drain[64];
        (void)!::read(wake_[0], drain, sizeof drain);
      }
      const auto after = std::chrono::steady_clock::now();
      std::vector<Waiting> still;
      for (size_t k = 0; k < waiting_.size(); ++k) {
        Waiting& w = waiting_[k];
        bool closed = false;
        if (polled[k + 1].revents) {
          char buf[4096];
          const ssize_t n = ::recv(w.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0) w.got.append(buf, static_cast<size_t>(n));
          closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (closed) {
          ::close(w.fd);
        } else if (request_arrived(w.got, max_body_)) {
          serve_(w.fd, std::move(w.got), w.deadline);
        } else if (after >= w.deadline) {
          ::shutdown(w.fd, SHUT_RDWR);
          ::close(w.fd);
        } else {
          still.push_back(std::move(w));
        }
      }
      waiting_ = std::move(still);
    }
  }

  std::chrono::milliseconds limit_;
  size_t max_body_;
  Serve serve_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex m_;
  bool stop_ = false;
  std::vector<Waiting> arriving_;  // handed over by the accepting thread
  std::vector<Waiting> waiting_;   // the room's own thread only
};

// The library's task queue: the accepting thread hands each connection to the waiting room at
// once; the requests that arrived are answered by the pool's threads.
class RoomQueue : public httplib::TaskQueue {
 public:
  RoomQueue(size_t threads, int read_limit_ms, size_t max_body, WaitingRoom::Serve serve,
            std::function<void(RoomQueue*)> on_open)
      : pool_(threads) {
    room_ = std::make_unique<WaitingRoom>(read_limit_ms, max_body,
                                          [this, serve = std::move(serve)](int fd, std::string got, auto deadline) {
                                            pool_.enqueue([serve, fd, got = std::move(got), deadline]() mutable {
                                              serve(fd, std::move(got), deadline);
                                            });
                                          });
    on_open(this);
  }
  // Runs on the accepting thread: the server's process_and_close_socket, which only seats the
  // connection in the room.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {
    room_.reset();
    pool_.shutdown();
  }
  void seat(int fd) { room_->add(fd); }

 private:
  httplib::ThreadPool pool_;
  std::unique_ptr<WaitingRoom> room_;
};

// The HTTP library's server, with four changes against clients that misbehave: the listening
// socket is never shared (no SO_REUSEPORT, so a second server on the port fails to start),
// its backlog is larger than the library's 5, a connection takes an answering thread only
// once its request has arrived (the waiting room), and each connection carries one request
// read against a deadline.
class GuardedHttpServer : public httplib::Server {
 public:
  static constexpr int kBacklog = 128;
  int read_limit_ms = 10000;
  int write_limit_ms = 5000;
  size_t max_body = 1024 * 1024;

  // The task queue the library asks for when it starts listening.
  httplib::TaskQueue* make_queue(size_t threads) {
    return new RoomQueue(
        threads, read_limit_ms, max_body,
        [this](int fd, std::string got, std::chrono::steady_clock::time_point deadline) {
          answer(fd, std::move(got), deadline);
        },
        [this](RoomQueue* q) { queue_ = q; });
  }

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
    if (queue_) {
      queue_->seat(sock);
      return true;
    }
    answer(sock, {}, std::chrono::steady_clock::now() + std::chrono::milliseconds(read_limit_ms));
    return true;
  }

  void answer(int sock, std::string arrived, std::chrono::steady_clock::time_point deadline) {
    DeadlineStream stream(sock, deadline, write_limit_ms, std::move(arrived));
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }

  RoomQueue* queue_ = nullptr;  // set while listening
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
  m.http.read_limit_ms = std::max(1, m.options.read_limit_ms);
  m.http.max_body = m.options.max_body_bytes;
  m.http.new_task_queue = [&m, threads] { return m.http.make_queue(static_cast<size_t>(threads)); };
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
