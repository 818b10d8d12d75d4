// The real client against a small HTTP server on loopback. Only the server runs on a thread of
// its own; the client is polled here, as the engine does once per frame.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/http/http_client.h"

namespace quillo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A loopback port that nothing listens on.
int closed_port() {
  // No listen() follows, so once the socket is closed a connection to this port is refused instead
  // of answered.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces zero sin_port, and binding to port 0 makes the kernel pick a free port;
  // getsockname() then reads back which one it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname() takes the length in and writes it back, so this has to be a variable whose
  // address can be passed.
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Gives n bytes that server and test can each work out alone. 7 is odd, so any 256 bytes in a
// block starting at a multiple of 256 hold every value once. The i / 256 term shifts each next
// block by one: byte 0 is 0, byte 256 is 1792 + 1, which truncates to 1. A lost or repeated block
// of 256 therefore shows in a comparison.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

struct Seen {  // what the server last received
  std::string method, body, content_type;
  // Kept apart from params, because that is a multimap by key and loses the order in which
  // different keys were sent. These are cut from the raw body and stay percent-encoded.
  std::vector<std::string> keys;  // of the form body, in order
  httplib::Params params;         // decoded by the server
};

// The handlers run on the server's threads and the test body on its own, so what they share (seen_
// and the two slow flags) is touched only under mutex_. log_ has no lock, which relies on the
// client logging from the thread that polls it. A client made here must not outlive the fixture,
// because its log callback holds this.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      // Recorded before the answer is set, so a test that has seen its request end can read seen()
      // without waiting further.
      record(req);
      res.set_content("ok", "text/plain");
    });
    server_.Get("/text", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("Olá, relatório", "text/plain; charset=utf-8");
    });
    server_.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
      std::vector<uint8_t> body = pattern(1 << 20);
      // The size is passed explicitly because the body contains zero bytes, which would end a C
      // string early.
      res.set_content(reinterpret_cast<const char*>(body.data()), body.size(),
                      "application/octet-stream");
    });
    // Answers with a body of known length, so the client can learn the size from the headers.
    server_.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    // Sends the same kind of body without announcing its length, so its size shows only as the
    // pieces come in.
    server_.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("text/plain", [total](size_t offset, httplib::DataSink& sink) {
        // offset counts the bytes sent so far. For a total of 1025 the provider writes ten pieces
        // of 100, then one of 25, and the next call finds offset at 1025 and ends the body.
        if (offset >= total) {
          sink.done();
          return true;
        }
        std::string piece(std::min<size_t>(100, total - offset), 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The number in the path is how many redirects are still to come: /redirect/2 leads to
      // /redirect/1, then /redirect/0, which answers with 200.
      int left = std::stoi(req.matches[1]);
      if (left == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        res.set_redirect("/redirect/" + std::to_string(left - 1));
      }
    });
    server_.Get("/redirect_to", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("url"));
    });
    // Holds its answer back until stop_server() lets it go, so a test can act while the transfer
    // is certainly in flight.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      slow_started_ = true;
      // The wait gives up mutex_, so slow_started() can read the flag meanwhile. The predicate
      // covers a release that came before the wait, and the 20 seconds bound a handler that nobody
      // releases.
      release_.wait_for(lock, std::chrono::seconds(20), [this] { return slow_released_; });
      res.set_content("late", "text/plain");
    });

    // Binding here, before the thread starts, means port_ is known before any url() is built and
    // is never written while another thread runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the server listens is lost and the join never ends: a test
    // that needs no server (and a slow machine) gets there first otherwise.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override { stop_server(); }

  // The cancel test calls this itself and TearDown() calls it again, so it has to bear a second
  // call. It also runs when SetUp() gave up before the thread was started.
  void stop_server() {
    {
      // The slow handler is released before the server is stopped; otherwise the join below would
      // wait for that handler to reach its 20 second limit.
      std::lock_guard lock(mutex_);
      slow_released_ = true;
    }
    release_.notify_all();
    server_.stop();
    // A second join, or one on a thread never started, would throw, while a thread left joinable
    // would end the program when the fixture is destroyed.
    if (server_thread_.joinable()) server_thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The default is read from the options themselves, so tests that don't care about the cap run
  // with the client's usual one.
  std::unique_ptr<HttpClient> make_client(size_t max_body = HttpClientOptions{}.max_body_bytes) {
    // The line arrives as a view and is copied into a string, since tests read log_ long after the
    // callback has returned.
    return make_curl_http_client(
        {.max_body_bytes = max_body, .log = [this](std::string_view line) { log_.emplace_back(line); }});
  }

  // Polls until the request ends, within a generous bound.
  static bool finish(HttpClient& client, const HttpRequest& request) {
    // At most 5000 rounds with 2 ms of sleep each, so a request that hangs fails the test after
    // ten seconds or a little more.
    for (int i = 0; i < 5000 && !request.done(); ++i) {
      client.poll();
      if (!request.done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return request.done();
  }

  // For waits that no single request can express, such as a flag set by the server or the count of
  // pending requests. The condition is tested before each poll and once more for the return value.
  template <class Condition>
  static bool poll_until(HttpClient& client, Condition condition) {
    for (int i = 0; i < 5000 && !condition(); ++i) {
      client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }

  // Returns a copy, so the caller can look at it without holding the lock.
  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  bool slow_started() {
    std::lock_guard lock(mutex_);
    return slow_started_;
  }

  std::vector<std::string> log_;

 private:
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    // Replaces the whole record; the empty braces clear the keys of the request before.
    seen_ = {req.method, req.body, req.get_header_value("Content-Type"), {}, req.params};
    std::string_view body = req.body;
    while (!body.empty()) {
      // With "b=2&a=1" the first round finds the & at 3 and keeps "b". The second finds none, so
      // substr() takes all of "a=1", keeps "a" and leaves the body empty.
      size_t amp = body.find('&');
      std::string_view pair = body.substr(0, amp);
      seen_.keys.emplace_back(pair.substr(0, pair.find('=')));
      // npos has to be handled apart: npos + 1 wraps to 0, and the loop would read the same last
      // pair for ever.
      body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    }
  }

  httplib::Server server_;
  std::thread server_thread_;
  int port_ = 0;
  // Guards the two slow flags and seen_; release_ waits on it as well.
  std::mutex mutex_;
  std::condition_variable release_;
  bool slow_started_ = false;
  bool slow_released_ = false;
  Seen seen_;
};

// The values hold characters that mean something in a form body (+, %, &, =), a space, a newline,
// non-ASCII letters and nothing at all, so a missed escape changes what the server decodes.
TEST_F(CurlHttpClientTest, PostsFormFieldsInOrderPercentEncodedAndNeverLogsValues) {
  const Form form = {{"myform_hash", "SECRETHASH99"},
                     {"Email", "ana.silva+1@escola.pt"},
                     {"texto", "relatório salvo! 100% & a=b\nfim"},
                     {"vazio", ""},
                     {"b", "2"},
                     {"a", "1"}};
  auto client = make_client();
  auto request = client->post_form(url("/form"), form);
  EXPECT_FALSE(request->done()) << "requests end only inside poll()";
  EXPECT_EQ(client->pending(), 1u);
  ASSERT_TRUE(finish(*client, *request));

  const HttpResult& r = request->result();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "ok");
  EXPECT_EQ(client->pending(), 0u);

  Seen s = seen();
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.content_type, "application/x-www-form-urlencoded");
  // "b" is sent before "a" so that a client that sorted its fields would fail here.
  EXPECT_THAT(s.keys, ElementsAre("myform_hash", "Email", "texto", "vazio", "b", "a"));
  // The server's decoded values must equal the originals, which checks the encoding without
  // spelling it out.
  for (const auto& [key, value] : form) {
    auto it = s.params.find(key);
    ASSERT_NE(it, s.params.end()) << key;
    EXPECT_EQ(it->second, value) << key;
  }

  EXPECT_THAT(log_, Contains(HasSubstr(url("/form"))));
  for (const auto& line : log_) {
    EXPECT_THAT(line, Not(HasSubstr("SECRETHASH99")));
    // Only a plain part of the address is searched for, as percent-encoding leaves letters alone
    // and an encoded leak would be found too.
    EXPECT_THAT(line, Not(HasSubstr("escola")));
  }
}

TEST_F(CurlHttpClientTest, GetIsPlainAndKeepsTheBodyAsTextAndBytes) {
  auto client = make_client();
  auto text = client->get(url("/text"));
  ASSERT_TRUE(finish(*client, *text));
  EXPECT_TRUE(text->result().ok) << text->result().error;
  EXPECT_EQ(text->result().text, "Olá, relatório");
  EXPECT_EQ(text->result().bytes,
            std::vector<uint8_t>(text->result().text.begin(), text->result().text.end()));
  Seen s = seen();
  EXPECT_EQ(s.method, "GET");
  EXPECT_EQ(s.body, "");
  // A GET must not carry over the form's content type or a body.
  EXPECT_EQ(s.content_type, "");

  // A megabyte with every byte value, zeros included, arrives whole.
  auto binary = client->get(url("/binary"));
  ASSERT_TRUE(finish(*client, *binary));
  EXPECT_TRUE(binary->result().ok) << binary->result().error;
  EXPECT_EQ(binary->result().bytes, pattern(1 << 20));
  // The text keeps its full length too, so it isn't cut at the first zero byte.
  EXPECT_EQ(binary->result().text.size(), size_t{1} << 20);
}

TEST_F(CurlHttpClientTest, RequestsInFlightTogetherEachGetTheirOwnAnswer) {
  auto client = make_client();
  auto a = client->get(url("/redirect/0"));
  auto b = client->get(url("/status/404"));
  auto dropped = client->get(url("/text"));  // nobody waits for this one any more
  // Letting go of the handle doesn't cancel: the count below is still 4, so the client keeps the
  // request going by itself.
  dropped.reset();
  auto c = client->post_form(url("/form"), {{"k", "v"}});
  EXPECT_EQ(client->pending(), 4u);
  // Waits on the count because the dropped request has no handle left to ask.
  ASSERT_TRUE(poll_until(*client, [&] { return client->pending() == 0; }));
  EXPECT_EQ(a->result().text, "arrived");
  EXPECT_EQ(b->result().status, 404);
  EXPECT_EQ(c->result().text, "ok");
}

TEST_F(CurlHttpClientTest, AnErrorStatusFailsNamingTheStatusAndKeepsTheBody) {
  struct Case {
    std::string path;
    long status;
    std::string error;
  };
  for (const Case& c : {Case{"/status/500", 500, "HTTP 500 Internal Server Error"},
                        Case{"/status/404", 404, "HTTP 404 Not Found"}}) {
    SCOPED_TRACE(c.path);
    auto client = make_client();
    auto request = client->get(url(c.path));
    ASSERT_TRUE(finish(*client, *request));
    const HttpResult& r = request->result();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.text, "status body");
  }
}

TEST_F(CurlHttpClientTest, NoServerFailsWithCurlsMessage) {
  auto client = make_client();
  auto request = client->post_form("http://127.0.0.1:" + std::to_string(closed_port()) + "/form",
                                   {{"myform_hash", "SECRETHASH99"}});
  ASSERT_TRUE(finish(*client, *request));
  const HttpResult& r = request->result();
  EXPECT_FALSE(r.ok);
  // No HTTP answer ever came, so there is no status to report and 0 takes its place.
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.error, HasSubstr("connect"));
  EXPECT_EQ(r.text, "");
  // The log must carry the same error text as the result.
  EXPECT_THAT(log_, Contains(HasSubstr("failed: " + r.error)));
}

// The cap is inclusive: 1024 bytes pass and 1025 fail, whether the length is announced or only
// found while reading.
TEST_F(CurlHttpClientTest, BodyCapAppliesToAnnouncedAndChunkedAnswers) {
  struct Case {
    std::string path;
    bool ok;
  };
  for (const Case& c : {Case{"/sized/1024", true}, Case{"/sized/1025", false},
                        Case{"/chunked/1024", true}, Case{"/chunked/1025", false}}) {
    SCOPED_TRACE(c.path);
    auto client = make_client(1024);
    auto request = client->get(url(c.path));
    ASSERT_TRUE(finish(*client, *request));
    const HttpResult& r = request->result();
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(r.bytes.size(), 1024u);
    } else {
      EXPECT_EQ(r.error, "answer too large (more than 1024 bytes)");
      // What arrived before the cap was hit is dropped, so a caller never sees part of a body.
      EXPECT_TRUE(r.text.empty());
      EXPECT_TRUE(r.bytes.empty());
    }
  }
}

TEST_F(CurlHttpClientTest, FollowsUpToFiveRedirectsOverHttpOnly) {
  // Nothing listens on this port, so ftp can't succeed in any case and the error text has to show
  // that the scheme was the reason.
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(closed_port()) + "/x";
  struct Case {
    std::string url;
    bool ok;
    std::string error_part;
  };
  // /redirect/5 needs exactly five hops and /redirect/6 one more. The ftp address is tried both as
  // a redirect target and as the first URL, since either way in must be closed.
  for (const Case& c : {Case{url("/redirect/1"), true, ""},
                        Case{url("/redirect/5"), true, ""},
                        Case{url("/redirect/6"), false, "redirects"},
                        Case{url("/redirect_to?url=" + ftp), false, "ftp"},
                        Case{ftp, false, "ftp"}}) {
    SCOPED_TRACE(c.url);
    auto client = make_client();
    auto request = client->get(c.url);
    ASSERT_TRUE(finish(*client, *request));
    const HttpResult& r = request->result();
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(r.text, "arrived");
    } else {
      EXPECT_THAT(r.error, HasSubstr(c.error_part));
    }
  }
}

TEST_F(CurlHttpClientTest, CancelEndsTheRequestAtOnceAndForGood) {
  auto client = make_client();
  auto request = client->get(url("/slow"));
  // Waits for the handler to start, so that cancel() meets a transfer the server is already
  // working on and not one still connecting.
  ASSERT_TRUE(poll_until(*client, [this] { return slow_started(); }));
  request->cancel();
  // Checked without a poll in between: cancel() ends the request itself, unlike an answer or an
  // error.
  EXPECT_TRUE(request->done());
  EXPECT_TRUE(request->cancelled());
  EXPECT_FALSE(request->result().ok);
  EXPECT_EQ(request->result().error, "cancelled");
  EXPECT_EQ(client->pending(), 0u);

  stop_server();  // the slow answer goes out now; the client must not pick that up
  // Several rounds, to give a late answer every chance to overwrite the cancelled result.
  for (int i = 0; i < 20; ++i) client->poll();
  EXPECT_EQ(request->result().error, "cancelled");
  EXPECT_EQ(request->result().text, "");
  // The transfer was let go of, not run to its end in the background.
  EXPECT_THAT(log_, ElementsAre("HTTP GET " + url("/slow") + ": cancelled"));
}

TEST_F(CurlHttpClientTest, DestroyingTheClientEndsWhatIsStillRunning) {
  auto client = make_client();
  auto request = client->get(url("/slow"));
  ASSERT_TRUE(poll_until(*client, [this] { return slow_started(); }));
  // The handle is shared and outlives the client, so its result must be settled by the time the
  // client is gone; no poll can come after this.
  client.reset();
  EXPECT_TRUE(request->done());
  EXPECT_FALSE(request->result().ok);
  EXPECT_EQ(request->result().error, "cancelled");
}

}  // namespace
}  // namespace quillo
