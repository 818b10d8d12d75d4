#pragma once
// HTTP requests for the screens: a form POST or a plain GET, ended inside poll(), which the engine
// calls once per frame. A waiting step checks `done()` of the request it holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo {

enum class HttpMethod { Get, Post };
const char* to_string(HttpMethod method);

struct HttpResult {
  bool ok = false;             // a 2xx answer, fully received
  std::string error;           // curl's message, "HTTP 500 Internal Server Error", "cancelled", ...
  long status = 0;             // HTTP status of the final answer; 0 when none came
  std::string text;            // the answer body as received (UTF-8 as the server sent it)
  std::vector<uint8_t> bytes;  // the same body as bytes
};

// Text fields of an HTML form, sent in this order.
using Form = std::vector<std::pair<std::string, std::string>>;

// One request, shared between the client and whoever waits for it. A request that nobody else
// holds any more still runs to its end; its answer is then dropped.
class HttpRequest {
 public:
  HttpRequest(HttpMethod method, std::string url) : method_(method), url_(std::move(url)) {}

  HttpMethod method() const { return method_; }
  const std::string& url() const { return url_; }

  bool done() const { return done_; }
  const HttpResult& result() const { return result_; }  // meaningful once done()

  // Ends the request now as a failure with the error "cancelled"; the client lets go of the
  // transfer on its next poll. No effect on a request that is already done.
  void cancel();
  bool cancelled() const { return cancelled_; }

  // For clients: records how the request ended. Only the first call counts.
  void finish(HttpResult result);

 private:
  HttpMethod method_;
  std::string url_;
  bool done_ = false;
  bool cancelled_ = false;
  HttpResult result_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // POST of `fields` as application/x-www-form-urlencoded, in the given order.
  virtual std::shared_ptr<HttpRequest> post_form(const std::string& url, const Form& fields) = 0;
  // Plain GET, no extra headers.
  virtual std::shared_ptr<HttpRequest> get(const std::string& url) = 0;
  // Moves transfers along and ends the finished ones. Never blocks; requests end only in here.
  virtual void poll() = 0;
  // Requests started and not yet done.
  virtual size_t pending() const = 0;
};

struct HttpClientOptions {
  size_t max_body_bytes = 8 * 1024 * 1024;  // a longer answer fails with "answer too large ..."
  long max_redirects = 5;
  // One line per request that ends (method, URL, outcome). Form values are never logged.
  std::function<void(std::string_view line)> log;
};

// The real client: libcurl's multi interface, TLS peers verified against the system CA bundle,
// redirects followed over http and https only, no retries and no time limit of our own.
std::unique_ptr<HttpClient> make_curl_http_client(HttpClientOptions options = {});

}  // namespace quillo
