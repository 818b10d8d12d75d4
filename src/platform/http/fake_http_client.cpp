/*
 * Plays back prepared HTTP answers without a network and hands them out as poll() counts down.
 * Both request calls go through start(), which picks the answer at once, records the request and
 * puts it in waiting_. poll() then finishes the requests whose countdown has run out, while held
 * ones stay until release() frees them. An answer scripted after a request was made therefore
 * cannot change that request.
 */
#include "platform/http/fake_http_client.h"

#include <algorithm>

namespace quillo {
namespace {

// An empty suffix matches every URL, which lets release() without an argument free all held
// requests. Otherwise the whole URL is tried first, then the part before '?': "/h/a.php?x=1"
// matches "a.php" as well as "x=1".
bool url_matches(std::string_view url, std::string_view suffix) {
  if (suffix.empty() || url.ends_with(suffix)) return true;
  size_t query = url.find('?');
  return query != std::string_view::npos && url.substr(0, query).ends_with(suffix);
}

// The reason phrases that common servers send, so error texts read like the real client's.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return {};
  }
}

}  // namespace

HttpResult ok_text(std::string body, long status) {
  HttpResult r;
  r.ok = status >= 200 && status < 300;
  r.status = status;
  r.bytes.assign(body.begin(), body.end());
  r.text = std::move(body);
  return r;
}

HttpResult error_status(long status, std::string body) {
  HttpResult r = ok_text(std::move(body), status);
  // ok_text() sets ok for a 2xx status, so it is cleared here: the result stays a failure whatever
  // status the test gives.
  r.ok = false;
  r.error = "HTTP " + std::to_string(status);
  if (std::string_view reason = reason_phrase(status); !reason.empty()) {
    r.error += ' ';
    r.error += reason;
  }
  return r;
}

HttpResult failure(std::string error) {
  HttpResult r;
  r.error = std::move(error);
  return r;
}

std::optional<std::string> FakeHttpClient::Request::field(std::string_view name) const {
  for (const auto& [key, value] : form) {
    if (key == name) return value;
  }
  return std::nullopt;
}

void FakeHttpClient::answer(const std::string& url_suffix, HttpResult result,
                            FakeDelivery delivery) {
  auto it = std::find_if(answers_.begin(), answers_.end(),
                         [&](const auto& entry) { return entry.first == url_suffix; });
  // Only a new suffix gets an entry, at the end, because next_answer() searches in this order and
  // takes the first match.
  if (it == answers_.end()) it = answers_.insert(answers_.end(), {url_suffix, {}});
  it->second.push_back({std::move(result), delivery});
}

void FakeHttpClient::fail(const std::string& url_suffix, std::string error,
                          FakeDelivery delivery) {
  answer(url_suffix, failure(std::move(error)), delivery);
}

void FakeHttpClient::set_handler(Handler handler, FakeDelivery delivery) {
  handler_ = std::move(handler);
  handler_delivery_ = delivery;
}

void FakeHttpClient::release(const std::string& url_suffix) {
  for (auto& w : waiting_) {
    if (w.held && url_matches(w.request->url(), url_suffix)) {
      w.held = false;
      // Replaces the scripted count: a request held with polls = 5 still ends one poll after its
      // release.
      w.polls_left = 1;
    }
  }
}

size_t FakeHttpClient::count(const std::string& url_suffix) const {
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) {
    return url_matches(r.url, url_suffix);
  }));
}

std::shared_ptr<HttpRequest> FakeHttpClient::post_form(const std::string& url, const Form& fields) {
  return start({HttpMethod::Post, url, fields});
}

std::shared_ptr<HttpRequest> FakeHttpClient::get(const std::string& url) {
  return start({HttpMethod::Get, url, {}});
}

std::shared_ptr<HttpRequest> FakeHttpClient::start(Request request) {
  auto handle = std::make_shared<HttpRequest>(request.method, request.url);
  // Chosen before the request is moved into requests_, since the lookup reads its URL. A handler
  // that looks at requests() does not yet find the current one there.
  Scripted answer = next_answer(request);
  requests_.push_back(std::move(request));
  waiting_.push_back({handle, std::move(answer.result), std::max(answer.delivery.polls, 1),
                      answer.delivery.held});
  return handle;
}

FakeHttpClient::Scripted FakeHttpClient::next_answer(const Request& request) {
  for (auto& [suffix, queue] : answers_) {
    if (queue.empty() || !url_matches(request.url, suffix)) continue;
    // The last answer is copied and stays queued, earlier ones are moved out. With A and B queued,
    // three requests get A, B, B.
    if (queue.size() == 1) return queue.front();
    Scripted s = std::move(queue.front());
    queue.pop_front();
    return s;
  }
  if (handler_) return {handler_(request), handler_delivery_};
  return {failure("no scripted answer for " + request.url), {}};
}

void FakeHttpClient::poll() {
  for (auto& w : waiting_) {
    if (!w.request->done() && !w.held && --w.polls_left <= 0) w.request->finish(std::move(w.result));
  }
  std::erase_if(waiting_, [](const Waiting& w) { return w.request->done(); });  // also cancelled
}

size_t FakeHttpClient::pending() const {
  return static_cast<size_t>(std::count_if(waiting_.begin(), waiting_.end(),
                                           [](const Waiting& w) { return !w.request->done(); }));
}

}  // namespace quillo
