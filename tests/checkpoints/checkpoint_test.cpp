// The checkpoint screen: the personal links from the school server, the four pages in the
// browser, and the tablet variant.

#include <gtest/gtest.h>

#include "checkpoints/checkpoint.h"
#include "platform/http/fake_http_client.h"
#include "startup/screen_fixture.h"

namespace quillo {
namespace {

using testing::ScreenFixture;

// Path only; the host comes from the settings, so a test can compare the full address with host
// plus path.
constexpr const char* kLinks = "/telvo_app/quillo/get_links.php";
// In page order, which the list of opened addresses below relies on.
const char* const kButtons[] = {"Canvas/lista/btn1", "Canvas/lista/btn2", "Canvas/lista/btn3", "Canvas/lista/btn4"};

// Gathers the four links in order, so that one comparison covers them all and a failure prints the
// whole set.
std::vector<Text> links_m(const checkpoint& c) { return {c.link1_m, c.link2_m, c.link3_m, c.link4_m}; }
std::vector<Text> links_e(const checkpoint& c) { return {c.link1_e, c.link2_e, c.link3_e, c.link4_e}; }
// Four absent links, which is not the same as four empty texts.
const std::vector<Text> kNone(4);

// One object inside an array, the form the screen accepts. The first link of each kind holds @VAR@
// twice, so replacing only the first occurrence would fail; the others hold it once.
const char* const kAnswer = R"([{
  "quillo6-link1-matricula": "https://p.test/auth?matricula=@VAR@&next=/c1/?who=@VAR@",
  "quillo6-link2-matricula": "https://p.test/m2/@VAR@",
  "quillo6-link3-matricula": "https://p.test/m3/@VAR@",
  "quillo6-link4-matricula": "https://p.test/m4/@VAR@",
  "quillo6-link1-email": "https://p.test/auth?email=@VAR@&next=/c1/?who=@VAR@",
  "quillo6-link2-email": "https://p.test/e2/@VAR@",
  "quillo6-link3-email": "https://p.test/e3/@VAR@",
  "quillo6-link4-email": "https://p.test/e4/@VAR@"
}])";

TEST(CheckpointLinks, PostsTheEmailAndKeepsTheLinksWithTheStudentsIds) {
  ScreenFixture f;
  // The text NULL counts as an ordinary id here and is expected in the links as it stands. Both
  // ids are set before the screen opens, because opening it sends the e-mail.
  DataModel::instance().matricula = "NULL";
  DataModel::instance().email = "ana@quillo.test";
  // Holding the answer back leaves time to look at the request and to show the loading view before
  // the links arrive.
  f.http.answer(kLinks, ok_text(kAnswer), {.held = true});
  f.open("checkpoints");
  f.frames(1);
  f.view("Canvas/loading").set_active(true);  // as a layout that shows it from the start

  ASSERT_EQ(f.http.requests().size(), 1u);
  const auto& req = f.http.requests()[0];
  EXPECT_EQ(req.method, HttpMethod::Post);
  EXPECT_EQ(req.url, f.settings.get(setting::school_server_host) + kLinks);
  ASSERT_EQ(req.form.size(), 2u);
  // The form is checked by position, so the order of its fields counts as well as their values.
  EXPECT_EQ(req.form[0], (std::pair<std::string, std::string>{"myform_hash", f.settings.get(setting::form_hash)}));
  EXPECT_EQ(req.form[1], (std::pair<std::string, std::string>{"Email", "ana@quillo.test"}));
  EXPECT_TRUE(f.log.has("MEU EMAIL -->ana@quillo.test"));

  f.http.release();
  f.frames(2);
  const checkpoint& c = f.component<checkpoint>();
  // The id replaces both marks in the first link. In the e-mail links below, the address goes in
  // unescaped, with its @ unchanged.
  EXPECT_EQ(links_m(c), (std::vector<Text>{"https://p.test/auth?matricula=NULL&next=/c1/?who=NULL",
                                           "https://p.test/m2/NULL", "https://p.test/m3/NULL", "https://p.test/m4/NULL"}));
  EXPECT_EQ(links_e(c), (std::vector<Text>{"https://p.test/auth?email=ana@quillo.test&next=/c1/?who=ana@quillo.test",
                                           "https://p.test/e2/ana@quillo.test", "https://p.test/e3/ana@quillo.test",
                                           "https://p.test/e4/ana@quillo.test"}));
  ASSERT_TRUE(c.MyArray);
  EXPECT_TRUE(c.MyArray->is_array());
  EXPECT_TRUE(f.log.has("<quillo> Peguei os links"));
  EXPECT_FALSE(f.shown("Canvas/loading"));
}

TEST(CheckpointLinks, AMissingOrNonTextLinkStaysAbsent) {
  ScreenFixture f;
  DataModel::instance().matricula = "12345";
  // Only one usable link among the eight: six keys are missing and one holds a number, which must
  // not turn into the text 7. The answer still counts as a success, as the log line at the end
  // shows.
  f.http.answer(kLinks, ok_text(R"([{"quillo6-link2-matricula": "m/@VAR@", "quillo6-link3-email": 7}])"));
  f.open("checkpoints");
  f.frames(3);
  const checkpoint& c = f.component<checkpoint>();
  EXPECT_EQ(links_m(c), (std::vector<Text>{std::nullopt, "m/12345", std::nullopt, std::nullopt}));
  EXPECT_EQ(links_e(c), kNone);
  EXPECT_TRUE(f.log.has("<quillo> Peguei os links"));
}

struct BadAnswer {
  // Becomes part of the test's name in gtest, so it uses underscores and no spaces.
  const char* name;
  HttpResult result;
  // A fragment of the expected log line, searched for with contains.
  const char* logged;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const BadAnswer& a, std::ostream* os) { *os << a.name; }

class CheckpointBadAnswers : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(CheckpointBadAnswers, LeaveTheLinksAbsentAndLoadingAsItWas) {
  // Both starting states are needed: code that hides the loading view on failure would pass with
  // it hidden, and code that shows it would pass with it shown.
  for (bool loading_shown : {true, false}) {
    SCOPED_TRACE(loading_shown ? "loading shown" : "loading hidden");
    ScreenFixture f;
    f.http.answer(kLinks, GetParam().result, {.held = true});
    f.open("checkpoints");
    f.frames(1);
    // Set while the answer is still held, so that any later change can be put down to the failure.
    f.view("Canvas/loading").set_active(loading_shown);
    f.http.release();
    f.frames(3);
    const checkpoint& c = f.component<checkpoint>();
    EXPECT_EQ(links_m(c), kNone);
    EXPECT_EQ(links_e(c), kNone);
    EXPECT_EQ(f.shown("Canvas/loading"), loading_shown);
    EXPECT_TRUE(f.log.contains(GetParam().logged));
    EXPECT_FALSE(f.log.has("<quillo> Peguei os links"));
    if (!loading_shown) {
      // As the document leaves it, the pages stay a tap away: they do not need the links.
      f.run("tap Canvas/lista/btn3");
      EXPECT_EQ(f.browser.urls.size(), 1u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CheckpointBadAnswers,
    ::testing::Values(BadAnswer{"no_connection", failure("Could not connect"), "WWW Error: Could not connect"},
                      BadAnswer{"server_error", error_status(500), "WWW Error: HTTP 500"},
                      BadAnswer{"not_json", ok_text("<html>oops</html>"), "not a JSON array"},
                      BadAnswer{"object_not_array", ok_text(R"({"quillo6-link1-email": "x"})"), "not a JSON array"},
                      BadAnswer{"empty_array", ok_text("[]"), "no object in element 0"},
                      BadAnswer{"text_in_element_0", ok_text(R"(["quillo6-link1-email"])"), "no object in element 0"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CheckpointPages, EachButtonOpensItsPageWhateverTheLinksAndLoadingClearsAfterTwoSeconds) {
  ScreenFixture f;
  // Has no slash at its end, because the page paths begin with one. The links in the answer point
  // to p.test, so a page opened from them would show up in the addresses compared below.
  f.settings.set(setting::platform_address, "https://practice.example");
  f.http.answer(kLinks, ok_text(kAnswer));
  f.open("checkpoints");
  f.frames(3);
  for (const char* b : kButtons) {
    f.run(std::string("tap ") + b);
    EXPECT_TRUE(f.shown("Canvas/loading"));
    // At 60 frames a second 118 frames are about 1.97 s, and the two that follow reach the full 2
    // s. The pair of checks catches a view that clears too early as well as one that stays.
    f.frames(118);  // just under 2 s after the tap
    EXPECT_TRUE(f.shown("Canvas/loading"));
    f.frames(2);
    EXPECT_FALSE(f.shown("Canvas/loading"));
  }
  // The last number is not regular: 14 for the first checkpoint and 15 for the other three.
  EXPECT_EQ(f.browser.urls, (std::vector<std::string>{"https://practice.example/activity/checkpoint-1-14/",
                                                      "https://practice.example/activity/checkpoint-2-15/",
                                                      "https://practice.example/activity/checkpoint-3-15/",
                                                      "https://practice.example/activity/checkpoint-4-15/"}));
  // The pages open in the browser, and the app stays on this screen.
  EXPECT_EQ(f.scene_name(), "checkpoints");
}

TEST(CheckpointPages, LogsTheSignInAddressesOfTheFirstCheckpoint) {
  ScreenFixture f;
  f.settings.set(setting::platform_address, "https://practice.example");
  DataModel::instance().matricula = "12345";
  DataModel::instance().email = "ana@quillo.test";
  f.open("checkpoints");
  f.frames(1);
  EXPECT_TRUE(f.log.has("1>>https://practice.example/wp-json/app/auth?matricula=12345&activity=/activity/checkpoint-1-14/"));
  EXPECT_TRUE(f.log.has("2>>https://practice.example/wp-json/app/auth?email=ana@quillo.test&activity=/activity/checkpoint-1-14/"));
}

TEST(CheckpointLinks, GetDataFetchesFromTheGivenAddress) {
  ScreenFixture f;
  f.http.answer(kLinks, ok_text(kAnswer));
  f.open("checkpoints");
  // Lets the request made on opening finish first, so the one from GetData is the second in the
  // list.
  f.frames(3);
  f.component<checkpoint>().GetData("http://other.test/telvo_app/quillo/get_links.php");
  ASSERT_EQ(f.http.requests().size(), 2u);
  // The address is used whole, without the school server's host from the settings.
  EXPECT_EQ(f.http.requests()[1].url, "http://other.test/telvo_app/quillo/get_links.php");
}

struct LayoutCase {
  Vec2 screen;
  bool tablet;
};

// Shows a failing case by its size, such as 1536x2048.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.screen.x << "x" << c.screen.y; }

class CheckpointLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CheckpointLayout, TabletsShowTheirPictureGroupAndSmallerButtons) {
  const LayoutCase& c = GetParam();
  // The size is given when the fixture is made, before the screen opens and picks its variant.
  ScreenFixture f(c.screen);
  f.open("checkpoints");
  f.frames(1);
  // The two groups exclude each other: exactly one is shown on any of these screens.
  EXPECT_EQ(f.shown("Canvas/PhotGRP_IPAD"), c.tablet);
  EXPECT_EQ(f.shown("Canvas/PhotGRP"), !c.tablet);
  // The scale applies to all three axes and is compared exactly, so the screen must use this same
  // float value.
  const float s = c.tablet ? 0.69f : 1.f;
  for (const char* b : kButtons) EXPECT_EQ(f.view(b).scale, (Vec3{s, s, s})) << b;
  // Every button can be tapped in either variant: nothing covers it.
  for (const char* b : kButtons) f.run(std::string("tap ") + b + "\nwait 2.1");
  // Four taps must give four pages. The wait of 2.1 s after each tap outlasts the 2 s that the
  // loading view stays up, so it is gone before the next button is tapped.
  EXPECT_EQ(f.browser.urls.size(), 4u);
}

// The shape tells the cases apart better than the size. Both phones are 0.5625 wide for a height
// of 1, though one is 1440 pixels across, close to the 1536 of the smaller tablet. The tablets are
// 0.75 and about 0.7496, so a check for exactly 3:4 would miss the larger one.
INSTANTIATE_TEST_SUITE_P(Screens, CheckpointLayout,
                         ::testing::Values(LayoutCase{{1080, 1920}, false}, LayoutCase{{1536, 2048}, true},
                                           LayoutCase{{2048, 2732}, true}, LayoutCase{{1440, 2560}, false}),
                         [](const auto& i) {
                           // Cast to whole numbers because a decimal point is not allowed in a
                           // gtest name; the first case becomes 1080x1920.
                           return std::to_string(static_cast<int>(i.param.screen.x)) + "x" +
                                  std::to_string(static_cast<int>(i.param.screen.y));
                         });

TEST(CheckpointLeave, TheMenuControlsShowLoadingAndOpenTheMenu) {
  for (const char* control : {"Canvas/voltar", "Canvas/barra_superior/home"}) {
    SCOPED_TRACE(control);
    // A new fixture for each control, so the loading view left by the first tap cannot make the
    // second one pass.
    ScreenFixture f({1080, 1920}, {"checkpoints"});
    f.break_stand_in("menu");  // the screen stays, to be seen as the control left it
    f.open("checkpoints");
    f.frames(1);
    f.run(std::string("tap ") + control);
    // Proves that the menu did not open; otherwise the next line would look for the loading view
    // on another screen.
    ASSERT_EQ(f.scene_name(), "checkpoints");
    EXPECT_TRUE(f.shown("Canvas/loading"));
  }
  // The same tap with the menu working, to show that it really leads there and does not stop at
  // the loading view.
  ScreenFixture f;
  f.open("checkpoints");
  f.frames(1);
  f.run("tap Canvas/voltar");
  EXPECT_EQ(f.scene_name(), "menu");
}

TEST(CheckpointLeave, TheBackKeyOpensTheMenu) {
  ScreenFixture f;
  f.open("checkpoints");
  f.frames(1);
  // Only the screen reached is checked for the back key, not the loading view.
  f.run("back");
  EXPECT_EQ(f.scene_name(), "menu");
}

}  // namespace
}  // namespace quillo
