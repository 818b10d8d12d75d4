// The headless driver on a small board: addresses, pointer commands and expectations, with the
// messages a failing script line shows.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/headless.h"
#include "support/fixture.h"

namespace quillo {
namespace {

using testing::EngineFixture;
using testing::TempDir;

// Drives a headless script runner against a small JSON board and checks which views its addresses
// name, what its pointer commands do and how failing lines are reported. The board is written to a
// temporary folder, then the fixture registers the component type and opens the scene. Bound
// buttons call into the component, whose recorded calls the tests read back. Table-driven suites
// cover addresses, failing lines and file patterns, comparing whole messages, so a change of
// wording in the driver shows up here. Single tests cover taps, drags, drops, dropdowns and
// scrolling.
class Probe : public Component {
 public:
  // The board's refs point this at Canvas/list, so $probe.target and Canvas/list name the same
  // view.
  View* target = nullptr;
  // Bound to null in the board, so that an address through it reaches the "holds no view" message.
  View* empty = nullptr;
  // Registered as a value and not as a reference, which is what makes $probe.count fail as "not a
  // view reference".
  int count = 0;
  int plain = 0;
  // Arguments in the order the taps landed. Each bound button passes a different number (0 to 2 in
  // the list, 16 and 17 in the menu, 20 in the strip), so an entry tells which button was hit.
  std::vector<int> picks;
  std::vector<std::string> opened;
  void Plain() { ++plain; }
  void Pick(int i) { picks.push_back(i); }
  void Open(std::string url) { opened.push_back(url); }
};

// At 1536 × 2048 a layout unit is a pixel; the canvas centre is (768, 1024).
const char* kBoard = R"({ "scene": "board", "build_index": 0,
  "views": [ { "name": "Canvas", "canvas": true, "children": [
    { "name": "hidden_btn", "active": false, "button": {}, "position": [0, 900], "size": [200, 100] },
    { "name": "list", "position": [0, 650], "size": [900, 200], "arrange": { "kind": "row", "spacing": 0 }, "children": [
      { "name": "a", "size": [300, 200], "button": {} },
      { "name": "b", "size": [300, 200], "button": {}, "active": false },
      { "name": "c", "size": [300, 200], "button": {} } ] },
    { "name": "shown_btn", "position": [0, 420], "size": [300, 150], "button": {} },
    { "name": "link", "position": [0, 250], "size": [300, 150], "button": {}, "children": [ { "name": "label", "text": "go" } ] },
    { "name": "choice", "position": [0, 80], "size": [400, 120], "dropdown": { "options": ["x", "y", "z"] } },
    { "name": "marker", "position": [100, -50], "size": [50, 50] },
    { "name": "menu", "position": [-400, -350], "size": [600, 600], "scroll": {}, "children": [
      { "name": "col", "size": [600, 2400], "arrange": { "kind": "column", "spacing": 0 }, "children": [
        { "name": "m0", "size": [600, 300], "button": {} }, { "name": "m1", "size": [600, 300], "button": {} },
        { "name": "m2", "size": [600, 300], "button": {} }, { "name": "m3", "size": [600, 300], "button": {} },
        { "name": "m4", "size": [600, 300], "button": {} }, { "name": "m5", "size": [600, 300], "button": {} },
        { "name": "m6", "size": [600, 300], "button": {} }, { "name": "m7", "size": [600, 300], "button": {} } ] } ] },
    { "name": "strip", "position": [0, -850], "size": [600, 300], "scroll": { "horizontal": true, "vertical": false }, "children": [
      { "name": "row", "size": [1800, 300], "arrange": { "kind": "row", "spacing": 0 }, "children": [
        { "name": "h0", "size": [300, 300], "button": {} }, { "name": "h1", "size": [300, 300], "button": {} },
        { "name": "h2", "size": [300, 300], "button": {} }, { "name": "h3", "size": [300, 300], "button": {} },
        { "name": "h4", "size": [300, 300], "button": {} }, { "name": "h5", "size": [300, 300], "button": {} } ] } ] }
  ] } ],
  "components": [ { "type": "Probe", "id": "probe", "on": "Canvas", "refs": { "target": "Canvas/list", "empty": null } } ],
  "bindings": [
    { "view": "Canvas/hidden_btn", "call": "probe.Plain" },
    { "view": "Canvas/list/a", "call": "probe.Pick", "args": [0] },
    { "view": "Canvas/list/b", "call": "probe.Pick", "args": [1] },
    { "view": "Canvas/list/c", "call": "probe.Pick", "args": [2] },
    { "view": "Canvas/shown_btn", "call": "probe.Plain" },
    { "view": "Canvas/link", "call": "probe.Open", "args": ["http://x/y"] },
    { "view": "Canvas/menu/col/m6", "call": "probe.Pick", "args": [16] },
    { "view": "Canvas/menu/col/m7", "call": "probe.Pick", "args": [17] },
    { "view": "Canvas/strip/row/h0", "call": "probe.Pick", "args": [20] }
  ] })";

// The board as a packaged document, read by its asset name.
struct Board {
  // The folder has to exist before the file is opened: an ofstream creates no directories and
  // would fail without a word.
  Board() {
    std::filesystem::create_directories(assets.path() + "/scenes");
    // The stream is a temporary, closed at the end of this statement, so the document is complete
    // on disk before the engine reads it.
    std::ofstream(assets.path() + "/scenes/board.json") << kBoard;
  }
  TempDir assets;
};

// The order of the bases matters. Board comes before EngineFixture, so the document is already
// written when the fixture receives its path, and the folder is destroyed only after the fixture.
class Driver : public ::testing::Test, private Board, public EngineFixture {
 protected:
  Driver() : EngineFixture({{"board", 0, "scenes/board.json"}}, {1536, 2048}, Board::assets.path()) {
    // The type must be registered before the scene opens, because the document creates a Probe,
    // fills its refs and binds buttons to its operations by these names.
    registry.add<Probe>("Probe")
        .ref("target", &Probe::target)
        .ref("empty", &Probe::empty)
        .value("count", &Probe::count)
        .op("Plain", &Probe::Plain)
        .op("Pick", &Probe::Pick)
        .op("Open", &Probe::Open);
    // A constructor cannot use ASSERT macros, which return from the function; throwing stops the
    // test and carries the engine's own message.
    if (!engine->open_now("board")) throw std::runtime_error(engine->last_error());
    frames(1);
  }
  // Looks the component up in the current scene at each call and dereferences the result
  // unchecked, so it needs a scene that holds a Probe.
  Probe& probe() { return *scene().find_component_of<Probe>(); }
  // The message of a script that should fail ("" when it passed).
  std::string failure(const std::string& lines) {
    // A new driver for each script. The name "test" given to run_text becomes the prefix of the
    // message, as in "test:2: ...".
    HeadlessDriver d(*engine, log, 1.0 / 60.0, data.path() + "/shots", {});
    return d.run_text(lines, "test").message;
  }
  // Returns the path of the view found, or "" when there is none. The reason goes to error if the
  // caller passes one; for an address that resolves, the table expects it to be empty.
  std::string resolved(const std::string& address, std::string* error = nullptr) {
    HeadlessDriver d(*engine, log, 1.0 / 60.0, data.path() + "/shots", {});
    std::string e;
    View* v = d.find(address, e);
    if (error) *error = e;
    return v ? v->path() : std::string();
  }
  // Only for views with a scroll part, since the pointer is not checked.
  float scroll_x(const std::string& path) { return view(path).scroll->normalized.x; }
};

struct Address {
  const char* address;
  const char* view;   // the path it names, or "" when it names none
  const char* error;  // what the failure says
};

class Addresses : public Driver, public ::testing::WithParamInterface<Address> {};

// Both halves are compared in each row: a found view must leave no error, and a failure must give
// no path.
TEST_P(Addresses, NameTheViewOrSayWhyNot) {
  const Address& a = GetParam();
  std::string error;
  EXPECT_EQ(resolved(a.address, &error), a.view);
  EXPECT_EQ(error, a.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Addresses,
    ::testing::Values(
        // Bindings: the first active view in layout order; an argument picks among them.
        Address{"@probe.Plain", "Canvas/shown_btn", ""},
        Address{"@probe.Pick", "Canvas/list/a", ""},
        Address{"@probe.Pick:2", "Canvas/list/c", ""},
        Address{"@probe.Pick:17", "Canvas/menu/col/m7", ""},
        Address{"@probe.Open:http://x/y", "Canvas/link", ""},
        Address{"@probe.Open:http://x/y/label", "Canvas/link/label", ""},
        Address{"@probe.Pick:1", "", "no active view in scene board is bound to probe.Pick:1"},
        Address{"@probe.Pick:3", "", "no active view in scene board is bound to probe.Pick:3"},
        Address{"@probe.Open:http://x", "", "no active view in scene board is bound to probe.Open:http://x"},
        Address{"@probe.Nope", "", "no active view in scene board is bound to probe.Nope"},
        Address{"@probe", "", "\"@probe\": expected @component.Operation"},
        // Reference fields.
        Address{"$probe.target", "Canvas/list", ""},
        Address{"$probe.target/#2", "Canvas/list/c", ""},
        Address{"$probe.target/c", "Canvas/list/c", ""},
        Address{"$probe.empty", "", "probe.empty holds no view"},
        Address{"$probe.count", "", "probe.count is not a view reference"},
        Address{"$probe.nope", "", "component \"probe\" (Probe) has no field \"nope\""},
        Address{"$ghost.target", "", "no component \"ghost\" in scene board"},
        Address{"$probe", "", "\"$probe\": expected $component.field"},
        // Child steps count every child, shown or not.
        Address{"Canvas/list/#1", "Canvas/list/b", ""},
        Address{"list/#0", "Canvas/list/a", ""},
        Address{"Canvas/#1/#2", "Canvas/list/c", ""},
        Address{"link/#0", "Canvas/link/label", ""},
        Address{"Canvas/list/#3", "", "\"Canvas/list\" has 3 children, no #3"},
        Address{"Canvas/list/#x", "", "\"#x\" is not a child number (#0, #1, …)"},
        Address{"Canvas/nope", "", "no view \"Canvas/nope\" in scene board"}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

// The hidden expectation must pass for @probe.Pick:1 even though its only bound view is inactive,
// the case in which a plain lookup reports no active view.
TEST_F(Driver, AddressesWorkInEveryCommand) {
  run("tap @probe.Pick:2\ntap @probe.Plain\ntap $probe.target/#0\nexpect text @probe.Open/label go\n"
      "expect parent @probe.Pick:2 list\nexpect hidden @probe.Pick:1\nexpect visible $probe.target");
  EXPECT_EQ(probe().picks, (std::vector<int>{2, 0}));
  EXPECT_EQ(probe().plain, 1);
}

TEST_F(Driver, ADestroyedViewLeavesTheBindingTable) {
  // The table must not keep pointers to freed views for whoever reads it next.
  View* gone = &view("Canvas/list");
  // Buttons a, b and c have one binding each and the list itself has none, so destroying the list
  // must remove three, the inactive b included.
  const size_t before = scene().bindings().size();
  scene().destroy_view(*gone);
  EXPECT_EQ(scene().bindings().size(), before - 3);
  // After the destroy, gone is only compared as an address and must not be dereferenced.
  for (const auto& b : scene().bindings()) EXPECT_NE(b.view, gone);
  std::string error;
  EXPECT_EQ(resolved("@probe.Pick:2", &error), "");
}

// The menu shows 600 of 2400 units, so 1800 can scroll. Showing m7, the last 300, takes the full
// 1800, from normalized y 1 at the top to 0 at the bottom. The window then covers 1800 to 2400,
// which holds m6 and m7 whole.
TEST_F(Driver, TapScrollsAViewOutOfSightIntoTheScrollView) {
  // Read before the tap and checked at the end, to prove that the menu really started at the top.
  const float top = view("Canvas/menu").scroll->normalized.y;
  run("tap @probe.Pick:17");
  EXPECT_EQ(probe().picks, std::vector<int>{17});
  EXPECT_NEAR(view("Canvas/menu").scroll->normalized.y, 0.f, 1e-4);
  // Now m6 is in sight: tapping it scrolls nothing.
  run("tap menu/col/m6");
  EXPECT_EQ(probe().picks, (std::vector<int>{17, 16}));
  EXPECT_NEAR(view("Canvas/menu").scroll->normalized.y, 0.f, 1e-4);
  EXPECT_NEAR(top, 1.f, 1e-4);
}

TEST_F(Driver, PressMoveReleaseDragsAndAPlainPressTaps) {
  // The two moves add up to -100 across. The strip shows 600 of 1800 units, so 1200 can scroll and
  // the result is 100/1200; no distance is lost to a drag threshold. The 5 units of vertical
  // movement count for nothing, as the strip scrolls only sideways.
  run("press strip/row/h0\nmove -60 0\nmove -40 5\nrelease");
  EXPECT_NEAR(scroll_x("Canvas/strip"), 100.f / 1200.f, 1e-4);
  EXPECT_TRUE(probe().picks.empty());  // a drag is no tap
  run("press shown_btn\nrelease");
  EXPECT_EQ(probe().plain, 1);
}

TEST_F(Driver, DragAndDropGoThroughThePointer) {
  // 600 of the 1200 scrollable units gives 0.5. The strip then shows units 600 to 1200, which are
  // exactly h2 and h3, so both ends of the drop below are in sight.
  run("drag strip/row/h0 -600 0");
  EXPECT_NEAR(scroll_x("Canvas/strip"), 0.5f, 1e-4);
  // Dropping h3 onto h2 pulls the strip until h3 is where h2 was.
  engine->layout();
  // A copy taken before the drop, so it keeps h2's old place while the strip moves by one button
  // width, 300.
  const Rect h2 = view("Canvas/strip/row/h2").screen_bounds();
  run("drop strip/row/h3 strip/row/h2");
  engine->layout();
  EXPECT_NEAR(view("Canvas/strip/row/h3").screen_bounds().x, h2.x, 0.5);
}

TEST_F(Driver, AListClosedByAPickTakesNoMorePresses) {
  run("tap choice");
  // An ASSERT, because the rest of the test means nothing unless the list was open.
  ASSERT_TRUE(view("Canvas/choice").dropdown->open);
  // Options are numbered from 0, so 2 is "z". The tap follows at once and must reach its button,
  // not the list just closed.
  run("pick choice 2\ntap shown_btn");
  EXPECT_EQ(view("Canvas/choice").dropdown->value, 2);
  EXPECT_EQ(probe().plain, 1);
}

TEST_F(Driver, CountParentAndPositionExpectations) {
  // Count looks at active children only: 2 for the list, although #N steps see 3. Positions are
  // view centres in pixels with y upwards: the marker at (100, -50) from the centre (768, 1024) is
  // at (868, 974). A tolerance of 0 accepts an exact match.
  run("expect count list 2\nexpect count Canvas/menu/col 8\nexpect parent list/c list\nexpect parent Canvas (none)\n"
      "expect position marker 868 974 0.5\nexpect position $probe.target 768 1674 0");
}

struct Failing {
  const char* script;
  const char* message;
};

class FailingLines : public Driver, public ::testing::WithParamInterface<Failing> {};

// A message is built from the script name, the line number counted from 1, the line as written and
// the reason.
TEST_P(FailingLines, NameTheLineAndWhatFailed) { EXPECT_EQ(failure(GetParam().script), GetParam().message); }

// Some rows fix the order of checks. In the last one, "pick list 0" fails for the finger still
// being down, before anything is said about list having no dropdown, while the expectation between
// passes with the finger down. The marker row fails on x alone: 868 is 8 away from 860, beyond the
// tolerance of 5.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingLines,
    ::testing::Values(
        Failing{"frames 1\nmove 10 0", "test:2: move 10 0: the finger is not down (press PATH first)"},
        Failing{"release", "test:1: release: the finger is not down (press PATH first)"},
        Failing{"press list/a\ntap list/c", "test:2: tap list/c: the finger is still down (release first)"},
        Failing{"press list/b", "test:1: press list/b: \"list/b\" is not shown"},
        Failing{"move 1", "test:1: move 1: usage: move DX DY"},
        Failing{"drag list/a 1", "test:1: drag list/a 1: usage: drag PATH DX DY"},
        Failing{"drop list/a", "test:1: drop list/a: usage: drop PATH TARGET"},
        Failing{"drop list/a list/b", "test:1: drop list/a list/b: \"list/b\" is not shown"},
        Failing{"drop @probe.Pick:9 list/a",
                "test:1: drop @probe.Pick:9 list/a: no active view in scene board is bound to probe.Pick:9"},
        Failing{"expect count list 3", "test:1: expect count list 3: \"list\" has 2 active children, not 3"},
        Failing{"expect count list two", "test:1: expect count list two: usage: expect count PATH N"},
        Failing{"expect parent list/a Canvas",
                "test:1: expect parent list/a Canvas: the parent of \"list/a\" is \"list\", not \"Canvas\""},
        Failing{"expect position marker 860 974 5",
                "test:1: expect position marker 860 974 5: \"marker\" is at (868.0, 974.0), not within 5.0 px of (860.0, 974.0)"},
        Failing{"expect position marker 1 2", "test:1: expect position marker 1 2: usage: expect position PATH X Y TOL"},
        Failing{"tap $probe.target/#7", "test:1: tap $probe.target/#7: \"$probe.target\" has 3 children, no #7"},
        // How a line finds its command: a form without arguments only when nothing follows it.
        Failing{"wait network now", "test:1: wait network now: usage: wait SECONDS"},
        Failing{"expect", "test:1: expect: expect what? (scene, visible, hidden, text, count, parent, position, log, "
                          "state, file, nofile, playing, tracked)"},
        Failing{"expect sceen board", "test:1: expect sceen board: expect what? (scene, visible, hidden, text, count, "
                                      "parent, position, log, state, file, nofile, playing, tracked)"},
        Failing{"scene board", "test:1: scene board: unknown command \"scene\""},
        Failing{"press list/a\nexpect scene board\npick list 0",
                "test:3: pick list 0: the finger is still down (release first)"}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

struct FilePattern {
  const char* line;
  const char* message;  // "" when the line passes
};

class FilePatterns : public Driver, public ::testing::WithParamInterface<FilePattern> {
 protected:
  // Runs after the constructor, so the data folder already exists. The subfolder is made first,
  // since the streams below would not create it.
  void SetUp() override {
    std::filesystem::create_directories(data.path() + "/fotos");
    for (const char* f : {"My_img_1.png", "userinfo_ana.dat", "fotos/cat_GD.jpg"}) std::ofstream(data.path() + "/" + f) << "x";
  }
};

TEST_P(FilePatterns, MatchNamesInTheDataFolder) {
  const std::string m = failure(GetParam().line);
  // Rebuilds the full message from the row's reason, so rows hold only the part that differs; an
  // empty reason means the line must pass.
  EXPECT_EQ(m, GetParam().message[0] ? "test:1: " + std::string(GetParam().line) + ": " + GetParam().message : "");
}

// A pattern has to match the whole name: My_img alone does not find My_img_1.png. A failing nofile
// names the file it found, relative to the data folder, and not the pattern. Paths that leave the
// folder or have an empty step are refused for nofile too, where a mere "not found" would have let
// the line pass.
INSTANTIATE_TEST_SUITE_P(
    Table, FilePatterns,
    ::testing::Values(FilePattern{"expect file My_img_1.png", ""}, FilePattern{"expect file My_img_*.png", ""},
                      FilePattern{"expect file My_*_1.png", ""}, FilePattern{"expect file *", ""},
                      FilePattern{"expect file fotos/*_GD.jpg", ""}, FilePattern{"expect file */cat*", ""},
                      FilePattern{"expect file **.dat", ""}, FilePattern{"expect nofile My_img_*.jpg", ""},
                      FilePattern{"expect nofile My_img_2.png", ""}, FilePattern{"expect nofile fotos/*.png", ""},
                      FilePattern{"expect file My_img_*.jpg", "no file \"My_img_*.jpg\" in the data folder"},
                      FilePattern{"expect file My_img", "no file \"My_img\" in the data folder"},
                      FilePattern{"expect nofile userinfo_*", "the data folder holds \"userinfo_ana.dat\""},
                      FilePattern{"expect nofile */*", "the data folder holds \"fotos/cat_GD.jpg\""},
                      FilePattern{"expect file ../x", "expect file takes a file name (or pattern) inside the data folder"},
                      FilePattern{"expect file /etc/passwd", "expect file takes a file name (or pattern) inside the data folder"},
                      FilePattern{"expect nofile fotos//x", "expect nofile takes a file name (or pattern) inside the data folder"}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace quillo
