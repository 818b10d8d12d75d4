// The real HTTP client on libcurl's multi interface. Everything happens inside poll() on the main
// thread: curl_multi_perform does only the work that is possible without waiting.

#include <curl/curl.h>

#include <algorithm>

#include "platform/http/http_client.h"

namespace quillo {
namespace {

// The loop variable is unsigned so that bytes above 127 give a valid index into kHex. A space
// becomes %20, and the byte 0xC3 becomes %C3: its high half 12 picks C, its low half 3 picks 3.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~, so UTF-8 passes through unchanged.
std::string form_urlencode(const Form& fields) {
  std::string out;
  // Fields keep their order and their repeats. The pairs (a, "1 2") and (b, "") give a=1%202&b=
  // with the equals sign kept for the empty value.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    append_escaped(out, fields[i].first);
    out += '=';
    append_escaped(out, fields[i].second);
  }
  return out;
}

std::string too_large_text(size_t cap) {
  return "answer too large (more than " + std::to_string(cap) + " bytes)";
}

// "HTTP 500 Internal Server Error" from the answer's status line (HTTP/2 has no reason phrase).
std::string status_text(std::string_view status_line, long status) {
  std::string text = "HTTP " + std::to_string(status);
  // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 enclose the code, so the reason starts at
  // 13. Without a second space, or with nothing after it, the text stays "HTTP 404".
  size_t code_at = status_line.find(' ');
  if (code_at != std::string_view::npos) {
    size_t reason_at = status_line.find(' ', code_at + 1);
    if (reason_at != std::string_view::npos) {
      std::string_view reason = status_line.substr(reason_at + 1);
      if (!reason.empty()) {
        text += ' ';
        text += reason;
      }
    }
  }
  return text;
}

// The curl side of one request. curl keeps raw pointers to this object and its error buffer, so
// its address must not change while the handle lives; transfers_ therefore holds it by unique_ptr.
struct Transfer {
  std::shared_ptr<HttpRequest> request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;       // handed to the multi handle
  std::string start_error;  // set when the transfer could not be set up; ends on the next poll
  size_t max_body = 0;
  bool too_large = false;
  std::vector<uint8_t> body;
  std::string status_line;  // of the latest answer; redirects and "100 Continue" come first
  char error[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    // curl does not copy the header list, so it is freed only after the handle that uses it. For a
    // GET it is null, which curl accepts.
    curl_slist_free_all(headers);
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  // body never grows past max_body, so the subtraction cannot wrap. With a cap of 10 and 7 bytes
  // held, a piece of 3 fits and one of 4 aborts.
  if (len > t->max_body - t->body.size()) {
    t->too_large = true;
    return 0;  // anything short of `len` makes curl abort the transfer
  }
  t->body.insert(t->body.end(), data, data + len);
  return len;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    t->status_line = line;
  }
  return len;
}

void ensure_curl_global_init() {
  // A static local is initialised once, however many clients are made.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;  // a failure shows up as curl_easy_init returning null
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {
    ensure_curl_global_init();
    multi_ = curl_multi_init();
  }

  ~CurlHttpClient() override {
    // The order matters to curl: easy handles leave the multi handle first, clear() then frees
    // them, and the multi handle goes last.
    for (auto& t : transfers_) {
      if (t->added) curl_multi_remove_handle(multi_, t->easy);
      t->added = false;
      t->request->cancel();
    }
    transfers_.clear();
    if (multi_) curl_multi_cleanup(multi_);
  }

  std::shared_ptr<HttpRequest> post_form(const std::string& url, const Form& fields) override {
    return start(HttpMethod::Post, url, form_urlencode(fields));
  }

  std::shared_ptr<HttpRequest> get(const std::string& url) override {
    return start(HttpMethod::Get, url, {});
  }

  // Drops cancelled transfers, ends those that could not be set up, then lets curl work and hands
  // out the results. No transfer advances between calls, so it has to be called repeatedly while
  // requests are pending.
  void poll() override {
    // Cancelled requests are already done; only their transfers are left to let go of.
    std::erase_if(transfers_, [this](const std::unique_ptr<Transfer>& t) {
      if (!t->request->cancelled()) return false;
      log(*t->request, "cancelled");
      if (t->added) curl_multi_remove_handle(multi_, t->easy);
      return true;
    });

    for (auto& t : transfers_) {
      // Set-up errors wait until here so that start can return its request first, and callers get
      // them the same way as network errors.
      if (!t->start_error.empty()) {
        HttpResult r;
        r.error = t->start_error;
        end(*t, std::move(r));
      }
    }
    std::erase_if(transfers_, [](const std::unique_ptr<Transfer>& t) { return t->request->done(); });
    if (transfers_.empty()) return;

    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Both values are copied now because curl_multi_remove_handle makes msg invalid.
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      auto it = std::find_if(transfers_.begin(), transfers_.end(),
                             [easy](const std::unique_ptr<Transfer>& t) { return t->easy == easy; });
      if (it == transfers_.end()) continue;
      Transfer& t = **it;
      curl_multi_remove_handle(multi_, easy);
      t.added = false;
      // result_of still asks the easy handle for its status, so the transfer, which frees that
      // handle, is erased only afterwards.
      end(t, result_of(t, code));
      transfers_.erase(it);
    }
  }

  // Can be lower than the number of transfers held: a cancelled request is done at once, but its
  // transfer stays until the next poll.
  size_t pending() const override {
    return static_cast<size_t>(std::count_if(transfers_.begin(), transfers_.end(),
                                             [](const std::unique_ptr<Transfer>& t) {
                                               return !t->request->done();
                                             }));
  }

 private:
  std::shared_ptr<HttpRequest> start(HttpMethod method, const std::string& url,
                                     const std::string& body) {
    auto request = std::make_shared<HttpRequest>(method, url);
    auto t = std::make_unique<Transfer>();
    t->request = request;
    t->max_body = options_.max_body_bytes;
    t->easy = multi_ ? curl_easy_init() : nullptr;
    if (!t->easy) {
      t->start_error = "could not set up the request";
    } else if (CURLcode rc = configure(*t, method, url, body); rc != CURLE_OK) {
      t->start_error = curl_easy_strerror(rc);
    } else if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
      t->start_error = "could not start the request";
    } else {
      t->added = true;
    }
    transfers_.push_back(std::move(t));
    return request;
  }

  CURLcode configure(Transfer& t, HttpMethod method, const std::string& url,
                     const std::string& body) {
    CURL* e = t.easy;
    CURLcode rc = CURLE_OK;
    // Keeps the first failure; later options are still set but cannot hide it.
    auto check = [&rc](CURLcode r) {
      if (rc == CURLE_OK) rc = r;
    };
    check(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
    check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error));
    check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body));
    check(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header));
    check(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, options_.max_redirects));
    check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    // Lets curl refuse an announced oversized body before reading it; on_body catches the rest.
    check(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(options_.max_body_bytes)));
    if (method == HttpMethod::Post) {
      // The size goes first because COPYPOSTFIELDS copies that many bytes on the spot. The copy is
      // needed since body is a temporary of post_form, gone before poll sends anything.
      check(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
      check(curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str()));
      // No "Expect: 100-continue" round trip for bigger forms; school servers may never answer it.
      t.headers = curl_slist_append(nullptr, "Expect:");
      check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
    }
    return rc;
  }

  HttpResult result_of(Transfer& t, CURLcode code) const {
    HttpResult r;
    // Asked for failed transfers too; curl gives 0 when no answer came.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (code != CURLE_OK) {
      // An abort from on_body reaches curl as a plain write error, so too_large is what tells the
      // real cause. The other code stands for a size curl itself found too big.
      if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = too_large_text(options_.max_body_bytes);
      } else {
        // The buffer holds the more detailed message; when curl left it empty, its general text
        // for the code is used.
        r.error = t.error[0] != '\0' ? std::string(t.error) : curl_easy_strerror(code);
      }
      return r;
    }
    // The text is copied before the move below empties body. Both are filled for an answer such as
    // 404 too, though ok is then false.
    r.text.assign(t.body.begin(), t.body.end());
    r.bytes = std::move(t.body);
    r.ok = r.status >= 200 && r.status < 300;
    if (!r.ok) r.error = status_text(t.status_line, r.status);
    return r;
  }

  // Logs before finish, because r is moved away there.
  void end(Transfer& t, HttpResult r) {
    if (r.ok) {
      log(*t.request, std::to_string(r.status) + ", " + std::to_string(r.bytes.size()) + " bytes");
    } else {
      log(*t.request, "failed: " + r.error);
    }
    t.request->finish(std::move(r));
  }

  void log(const HttpRequest& request, const std::string& outcome) const {
    if (!options_.log) return;
    options_.log(std::string("HTTP ") + to_string(request.method()) + " " + request.url() + ": " +
                 outcome);
  }

  HttpClientOptions options_;
  CURLM* multi_ = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_http_client(HttpClientOptions options) {
  return std::make_unique<CurlHttpClient>(std::move(options));
}

}  // namespace quillo
