/*
 * Exercises an HTTP client that answers from a script instead of a network. Answers are queued
 * under the end of a URL, requests are made, and poll() brings the results, so nothing here waits
 * on real time. Delays are counted in polls, and a held answer stays back until release(). URLs
 * without a queued answer go to a handler if one is set and otherwise fail with an error naming
 * the URL.
 */
#include "platform/http/fake_http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillo {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

const std::string kHost = "https://school.example";

TEST(FakeHttpClient, AnswersBySuffixOnTheNextPollAndRecordsEachRequest) {
  FakeHttpClient http;
  http.answer("/telvo_app/quillo/load_user2.php", ok_text("[{}]"));
  http.answer("/filiais-zr/dadosc/get2", error_status(500, "down"));

  auto load = http.post_form(kHost + "/telvo_app/quillo/load_user2.php",
                             {{"myform_hash", "H"}, {"matricula", "123"}, {"email", "NULL"}});
  // The query is not part of the match: the scripted path ends before "?x=1" and still applies.
  auto branches = http.get("http://dir.example/filiais-zr/dadosc/get2?x=1");
  // Nothing is scripted for this URL, and it must end with an error on the same poll instead of
  // staying pending.
  auto other = http.get(kHost + "/elsewhere");
  EXPECT_FALSE(load->done());
  EXPECT_EQ(http.pending(), 3u);

  http.poll();
  EXPECT_EQ(http.pending(), 0u);
  EXPECT_TRUE(load->result().ok);
  EXPECT_EQ(load->result().text, "[{}]");
  EXPECT_FALSE(branches->result().ok);
  EXPECT_EQ(branches->result().status, 500);
  // The error comes from the status, while the scripted "down" is kept as the body.
  EXPECT_EQ(branches->result().error, "HTTP 500 Internal Server Error");
  EXPECT_EQ(branches->result().text, "down");
  EXPECT_FALSE(other->result().ok);
  EXPECT_EQ(other->result().error, "no scripted answer for " + kHost + "/elsewhere");

  ASSERT_EQ(http.requests().size(), 3u);
  const auto& first = http.requests()[0];
  EXPECT_EQ(first.method, HttpMethod::Post);
  EXPECT_EQ(first.url, kHost + "/telvo_app/quillo/load_user2.php");
  EXPECT_THAT(first.form, ElementsAre(Pair("myform_hash", "H"), Pair("matricula", "123"),
                                      Pair("email", "NULL")));
  EXPECT_EQ(first.field("matricula"), "123");
  // Field names are matched by exact case.
  EXPECT_EQ(first.field("Matricula"), std::nullopt);
  EXPECT_EQ(http.requests()[1].method, HttpMethod::Get);
  EXPECT_EQ(http.count("/load_user2.php"), 1u);
}

TEST(FakeHttpClient, QueuedAnswersAreUsedInOrderAndTheLastOneRepeats) {
  FakeHttpClient http;
  const std::string url = kHost + "/telvo_app/quillo/check_user_new.php";
  http.fail("check_user_new.php", "Could not connect");
  http.answer("check_user_new.php", ok_text("{\"email\":\"a@b\"}"));

  std::vector<std::shared_ptr<HttpRequest>> requests;
  // Three requests meet two queued answers: the first gets the failure, the second the text, and
  // the third the text again because the last answer stays.
  for (int i = 0; i < 3; ++i) requests.push_back(http.post_form(url, {{"myform_hash", "H"}}));
  http.poll();
  EXPECT_EQ(requests[0]->result().error, "Could not connect");
  EXPECT_EQ(requests[0]->result().status, 0);
  EXPECT_TRUE(requests[1]->result().ok);
  EXPECT_TRUE(requests[2]->result().ok);
}

TEST(FakeHttpClient, DelayedHeldAndCancelledRequests) {
  FakeHttpClient http;
  // With polls = 3 the request is still open after two polls and ends in the third.
  http.answer("/slow", ok_text("slow"), {.polls = 3});
  http.answer("/held", ok_text("held"), {.held = true});
  auto slow = http.get(kHost + "/slow");
  auto held = http.get(kHost + "/held");
  auto cancelled = http.get(kHost + "/slow");

  cancelled->cancel();
  // The cancelled request leaves the count at once, before any poll, so only the slow and the held
  // one remain.
  EXPECT_EQ(http.pending(), 2u);
  http.poll();
  http.poll();
  EXPECT_FALSE(slow->done());
  http.poll();
  EXPECT_TRUE(slow->done());
  EXPECT_EQ(cancelled->result().error, "cancelled");

  // No number of polls ends a held request; only release() followed by a poll does.
  for (int i = 0; i < 10; ++i) http.poll();
  EXPECT_FALSE(held->done());
  http.release("/held");
  EXPECT_FALSE(held->done()) << "a released request ends on the next poll";
  http.poll();
  EXPECT_EQ(held->result().text, "held");
  EXPECT_EQ(http.pending(), 0u);
}

TEST(FakeHttpClient, HandlerAnswersWhatNoQueuedAnswerCovers) {
  FakeHttpClient http;
  http.answer("/fixed", ok_text("fixed"));
  // /fixed has a queued answer, which wins over the handler even though the handler is set later.
  http.set_handler([](const FakeHttpClient::Request& r) {
    // Puts the method and one form field into the answer, which shows that the handler is given
    // the recorded request.
    return ok_text(std::string(to_string(r.method)) + " " + r.field("Email").value_or("-"));
  });
  auto fixed = http.get(kHost + "/fixed");
  auto handled = http.post_form(kHost + "/telvo_app/quillo/get_links.php",
                                {{"myform_hash", "H"}, {"Email", "ana@x"}});
  http.poll();
  EXPECT_EQ(fixed->result().text, "fixed");
  EXPECT_EQ(handled->result().text, "POST ana@x");
}

}  // namespace
}  // namespace quillo
