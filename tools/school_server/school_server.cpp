#include "school_server/school_server.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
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

// Only the body counts: a query string never supplies a form field.
Fields body_fields(const Request& req) {
  Fields fields;
  if (req.is_multipart_form_data()) {
    for (const auto& [name, part] : req.files) fields.emplace(name, part.content);
  } else {
    httplib::detail::parse_query_text(req.body, fields);
  }
  return fields;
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

// The app sends "NULL" for a missing enrolment number or address.
std::string student_key(const std::string& matricula, const std::string& email) {
  auto usable = [](const std::string& s) { return !s.empty() && s != "NULL"; };
  if (usable(email)) return email;
  if (usable(matricula)) return matricula;
  return {};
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

}  // namespace

struct SchoolServer::Impl {
  ServerOptions options;
  std::unique_ptr<Store> store;
  httplib::Server http;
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
    http.Post(exact_route(path), [this, handle](const Request& req, Response& res) {
      Fields fields = body_fields(req);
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
    });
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
    std::string key = student_key(report.matricula, report.email);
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
    std::string key = student_key(require(fields, "matricula"), require(fields, "email"));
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
    http.set_pre_routing_handler([this](const Request&, Response&) {
      slow_down();
      return httplib::Server::HandlerResponse::Unhandled;
    });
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
  if (m.options.port == 0) {
    m.port = m.http.bind_to_any_port(m.options.host);
  } else {
    m.port = m.http.bind_to_port(m.options.host, m.options.port) ? m.options.port : -1;
  }
  if (m.port <= 0) {
    m.error = "cannot bind " + m.options.host + ":" + std::to_string(m.options.port);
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
