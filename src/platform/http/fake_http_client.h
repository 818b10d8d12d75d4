#pragma once
// Scripted HTTP client for tests. Answers are looked up by URL suffix, so a test can name just the
// path ("/telvo_app/quillo/load_user2.php") whatever host the settings give:
//
//   FakeHttpClient http;
//   http.answer("/telvo_app/quillo/load_user2.php", ok_text("[{}]"));
//   http.fail("/filiais-zr/dadosc/get2", "Could not connect");
//   http.answer("/telvo_app/quillo/get_links.php", ok_text("[]"), {.held = true});
//   ... frames ...
//   http.release();                                  // the held answer ends on the next poll
//   EXPECT_EQ(http.requests().at(0).field("Email"), "ana@example.com");
//
// Like the real client, a request never ends inside post_form()/get(): by default it ends on the
// first poll() after it was made.

#include <deque>
#include <functional>
#include <optional>

#include "platform/http/http_client.h"

namespace quillo {

// Answers to script.
HttpResult ok_text(std::string body, long status = 200);
HttpResult error_status(long status, std::string body = {});  // error "HTTP 500 Internal Server Error"
HttpResult failure(std::string error);                        // no answer at all, status 0

struct FakeDelivery {
  int polls = 1;      // the request ends on this poll after it was made (0 counts as 1)
  bool held = false;  // the request waits for release(), then ends on the next poll
};

class FakeHttpClient final : public HttpClient {
 public:
  struct Request {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    Form form;  // as given, in order; empty for GET
    std::optional<std::string> field(std::string_view name) const;
  };
  using Handler = std::function<HttpResult(const Request&)>;

  // Queues an answer for URLs ending in `url_suffix` (a query string is ignored for matching).
  // Queued answers are used in order; the last one keeps answering later requests.
  void answer(const std::string& url_suffix, HttpResult result, FakeDelivery delivery = {});
  void fail(const std::string& url_suffix, std::string error, FakeDelivery delivery = {});
  // Answers requests that match no queued answer. Without one they fail with
  // "no scripted answer for <url>".
  void set_handler(Handler handler, FakeDelivery delivery = {});

  // Lets held requests end on the next poll: those whose URL ends in `url_suffix`, or all.
  void release(const std::string& url_suffix = {});

  const std::vector<Request>& requests() const { return requests_; }
  size_t count(const std::string& url_suffix) const;
  void clear_requests() { requests_.clear(); }

  std::shared_ptr<HttpRequest> post_form(const std::string& url, const Form& fields) override;
  std::shared_ptr<HttpRequest> get(const std::string& url) override;
  void poll() override;
  size_t pending() const override;

 private:
  struct Scripted {
    HttpResult result;
    FakeDelivery delivery;
  };
  struct Waiting {
    std::shared_ptr<HttpRequest> request;
    HttpResult result;
    int polls_left = 1;
    bool held = false;
  };

  std::shared_ptr<HttpRequest> start(Request request);
  Scripted next_answer(const Request& request);

  std::vector<std::pair<std::string, std::deque<Scripted>>> answers_;  // in the order first scripted
  Handler handler_;
  FakeDelivery handler_delivery_;
  std::vector<Request> requests_;
  std::vector<Waiting> waiting_;
};

}  // namespace quillo
