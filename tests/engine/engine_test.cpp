// The frame loop, timed steps, bindings, templates and the back key, on small documents.

#include <fstream>

#include <gtest/gtest.h>

#include "platform/layout/loader.h"
#include "platform/facets/dropdown_geometry.h"
#include "support/fixture.h"

namespace quillo {
namespace {

using testing::EngineFixture;

// Event log behind the order checks. EngineTest points it at its own vector in SetUp; Probe,
// Stepper and Sentinel append short strings through note(), and a test compares or searches the
// result, clearing it between phases. Engines are locals of the test body, so they are torn down
// before TearDown resets this pointer, and what their scenes note on the way out still lands in a
// live vector.
std::vector<std::string>* g_events = nullptr;
void note(const std::string& e) {
  // With no log attached the event is dropped, so a component may outlast the log without writing
  // through a null pointer.
  if (g_events) g_events->push_back(e);
}

// Records what the engine does to a component: lifecycle callbacks go to the event log under the
// component's tag, while operations called from bindings leave their arguments in plain fields
// that a test reads back.
class Probe : public Component {
 public:
  // Prefix of the logged events. Documents set it through "values", so two probes in one scene can
  // be told apart, as in "one.Awake" and "two.Awake".
  std::string tag = "p";
  // Holds the last argument received, not a count of calls; a test can set it to -1 first to see
  // whether a handler ran again. Only plain counts.
  int calls_i = 0;
  double calls_f = 0;
  std::string calls_s;
  int plain = 0;
  View* target = nullptr;

  void Awake() override { note(tag + ".Awake"); }
  void OnEnable() override { note(tag + ".OnEnable"); }
  void Start() override { note(tag + ".Start"); }
  void Update(float) override {
    // Logs the first two updates and then falls silent: updates is 0, then 1, and from 2 on the
    // test fails. Later frames therefore add no noise, which lets a test run 59 frames and still
    // expect an empty log.
    if (updates++ < 2) note(tag + ".Update");
  }
  void OnDisable() override { note(tag + ".OnDisable"); }
  void OnDestroy() override { note(tag + ".OnDestroy"); }

  void Plain() { ++plain; }
  void WithInt(int i) { calls_i = i; }
  void WithFloat(float f) { calls_f = f; }
  void WithText(std::string s) { calls_s = s; }
  // Requests the scene change from inside a binding. The scene that owns this component stays
  // until the end of the frame, so its Update still runs after the tap.
  void Go(std::string scene) { open_scene(scene); }
  // A coroutine with two different waits. The note before the first co_await runs inside the
  // StartCoroutine call; the other two mark the frames in which the engine resumes it.
  Step Waits() {
    note(tag + ".step-begin");
    co_await next_frame();
    note(tag + ".step-after-frame");
    co_await seconds(1);
    note(tag + ".step-after-1s");
  }
  int updates = 0;
};

// Notes when a step's frame is torn down, so tests see steps end.
struct Sentinel {
  std::string name;
  // Runs when the coroutine's locals are destroyed, whether the body ran to its end or the
  // suspended frame was thrown away. The note alone does not tell which, so the steps also log a
  // line just before finishing.
  ~Sentinel() { note(name + ".destroyed"); }
};

// Steps for testing how waits end: one waits on a condition the test controls, the other waits so
// long that only a teardown can end it within a test.
class Stepper : public Component {
 public:
  bool flag = false;
  Step WaitFlag() {
    Sentinel s{"flag"};
    // The lambda reads flag through this on later frames, so the step must not outlive its
    // component. The engine keeps that rule by ending a component's steps when its view is hidden
    // or its scene goes.
    co_await until([this] { return flag; });
    note("flag-seen");
  }
  Step Long() {
    Sentinel s{"long"};
    // At 60 frames a second this is 6000 frames, far more than a test runs, so "long-finished" in
    // the log would mean the step was resumed instead of destroyed.
    co_await seconds(100);
    note("long-finished");
  }
};

// Shared base of the tests: a temporary folder for scene documents, the event log, and an engine
// whose registry knows the two component types above.
struct EngineTest : ::testing::Test {
  void SetUp() override {
    g_events = &events;
  }
  void TearDown() override { g_events = nullptr; }

  // Writes the document to <name>.json in the temporary folder and returns the path for the scene
  // table. Reusing a name within one test overwrites the earlier file.
  std::string write(const std::string& name, const std::string& json) {
    const std::string path = dir.path() + "/" + name + ".json";
    std::ofstream(path) << json;
    return path;
  }
  // Builds the engine without opening a scene. The types must be registered before open_now,
  // because a document naming an unregistered type is refused; the caller opens the scene and
  // checks the result.
  std::unique_ptr<EngineFixture> make(std::vector<SceneEntry> table) {
    auto f = std::make_unique<EngineFixture>(std::move(table));
    // These strings are the names documents use: value() for keys under "values", ref() for
    // "refs", op() for the part after the dot in a binding's "call". Renaming one breaks the
    // documents and the expected error texts below.
    f->registry.add<Probe>("Probe").value("tag", &Probe::tag).ref("target", &Probe::target)
        .op("Plain", &Probe::Plain).op("WithInt", &Probe::WithInt).op("WithFloat", &Probe::WithFloat)
        .op("WithText", &Probe::WithText).op("Go", &Probe::Go).op("Waits", &Probe::Waits);
    f->registry.add<Stepper>("Stepper");
    return f;
  }

  // Must last for the whole test, since a second scene's file is still needed when a change of
  // scene happens mid-test.
  testing::TempDir dir;
  std::vector<std::string> events;
};

// Scene "a" only. Probe "one" sits on the root and "two" two levels down, so the order checks
// cover nesting. A tap on btn asks for scene "b", so a test that taps it must also put kSceneB in
// its table.
const char* kTwoScenes = R"({ "scene": "a", "build_index": 0,
  "views": [ { "name": "Canvas", "canvas": true, "children": [
     { "name": "btn", "size": [400, 200], "button": {} },
     { "name": "panel", "children": [ { "name": "inner" } ] } ] } ],
  "components": [ { "type": "Probe", "id": "one", "on": "Canvas", "values": { "tag": "one" } },
                  { "type": "Probe", "id": "two", "on": "Canvas/panel/inner", "values": { "tag": "two" } } ],
  "bindings": [ { "view": "Canvas/btn", "call": "one.Go", "args": ["b"] } ] })";

// Target of the scene change. Its single probe has a tag of its own, so its events cannot be
// mistaken for the old scene's, and its build_index must equal the 1 given in the scene table.
const char* kSceneB = R"({ "scene": "b", "build_index": 1,
  "views": [ { "name": "Canvas", "canvas": true } ],
  "components": [ { "type": "Probe", "id": "three", "on": "Canvas", "values": { "tag": "three" } } ] })";

// Pins the callback order within a frame and across a scene change. Comparing whole lists, not
// single entries, means an extra, missing or swapped callback fails too.
TEST_F(EngineTest, FrameOrderAndSceneChange) {
  auto f = make({{"a", 0, write("a", kTwoScenes)}, {"b", 1, write("b", kSceneB)}});
  ASSERT_TRUE(f->engine->open_now("a")) << f->engine->last_error();
  // Awake of every component before any OnEnable; Start waits for the first frame.
  EXPECT_EQ(events, (std::vector<std::string>{"one.Awake", "two.Awake", "one.OnEnable", "two.OnEnable"}));
  // Cleared before the next frame so that the following comparison sees only what that frame
  // added.
  events.clear();
  f->frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"one.Start", "two.Start", "one.Update", "two.Update"}));
  events.clear();

  // A tap asks for a scene change; it lands at the end of that frame, after Update, and the new
  // scene starts in the next frame.
  View& btn = f->view("Canvas/btn");
  const Rect b = btn.screen_bounds();
  // Press and lift are both sent before the frame runs, so a complete tap is handled within that
  // one frame.
  f->engine->pointer_down({b.x + b.w / 2, b.y + b.h / 2});
  f->engine->pointer_up({b.x + b.w / 2, b.y + b.h / 2});
  f->frames(1);
  EXPECT_EQ(f->scene().name(), "b");
  // Both old probes are disabled before either is destroyed, and the new scene wakes only after
  // that. No three.Start appears yet. The old probes' updates show here because this is their
  // second frame, still inside Probe's limit of two.
  EXPECT_EQ(events, (std::vector<std::string>{"one.Update", "two.Update", "one.OnDisable", "two.OnDisable",
                                              "one.OnDestroy", "two.OnDestroy", "three.Awake", "three.OnEnable"}));
  events.clear();
  f->frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"three.Start", "three.Update"}));
}

// Follows one step through its two kinds of wait, counting frames to find the exact one in which
// it resumes.
TEST_F(EngineTest, StepsResumeOnTheNextFrameAndAfterSeconds) {
  auto f = make({{"a", 0, write("a", kTwoScenes)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  // Gets Start and the first Update out of the way, so the log can be cleared and the step watched
  // alone.
  f->frames(1);
  events.clear();
  auto* one = dynamic_cast<Probe*>(f->scene().find_component("one"));
  one->StartCoroutine(one->Waits());
  // Runs at once up to its first wait, like a call.
  EXPECT_EQ(events, (std::vector<std::string>{"one.step-begin"}));
  events.clear();
  f->frames(1);
  // This frame is the probe's second, so its Update is still logged. It is removed because the
  // check concerns the step, not its place relative to Update. From the third frame on the probe
  // logs no updates.
  std::erase_if(events, [](const std::string& e) { return e.ends_with(".Update"); });
  EXPECT_EQ(events, (std::vector<std::string>{"one.step-after-frame"}));
  events.clear();
  f->frames(59);  // 59/60 s after the wait began
  EXPECT_TRUE(events.empty());
  // The sixtieth frame since the wait began: 60/60 s has passed, so the step resumes here and not
  // a frame earlier.
  f->frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"one.step-after-1s"}));
}

// A wait of zero seconds still suspends: the step gives up control once and goes on in the next
// frame, not inside StartCoroutine.
TEST_F(EngineTest, StepStartedInUpdateWaitingZeroFramesResumesNextFrame) {
  auto f = make({{"a", 0, write("a", kTwoScenes)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  auto* one = dynamic_cast<Probe*>(f->scene().find_component("one"));
  struct Local {
    // Static and without parameters, so the coroutine frame refers to nothing in the test body
    // that could go out of scope before it resumes.
    static Step zero() {
      co_await seconds(0);
      note("zero-done");
    }
  };
  one->StartCoroutine(Local::zero());
  EXPECT_TRUE(std::find(events.begin(), events.end(), "zero-done") == events.end());
  f->frames(1);
  EXPECT_TRUE(std::find(events.begin(), events.end(), "zero-done") != events.end());
}

// Covers the ways a step ends: its condition comes true, its view is hidden, or its scene is
// replaced. Sentinel notes show that the coroutine's locals were really destroyed, not just that
// the step stopped being resumed.
TEST_F(EngineTest, UntilConditionAndStepsEndingWithViewOrScene) {
  // The stepper sits on a child view, not on the canvas, so the test can hide its view without
  // hiding the whole scene.
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [ { "name": "holder" } ] } ],
    "components": [ { "type": "Stepper", "id": "s", "on": "Canvas/holder" } ] })";
  auto f = make({{"a", 0, write("a", doc)}, {"b", 1, write("b", kSceneB)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  auto* s = dynamic_cast<Stepper*>(f->scene().find_component("s"));
  s->StartCoroutine(s->WaitFlag());
  f->frames(3);
  EXPECT_TRUE(events.empty() || std::find(events.begin(), events.end(), "flag-seen") == events.end());
  s->flag = true;
  // One frame is enough: the condition is checked again, the step logs "flag-seen", and its locals
  // go as it returns, which adds "flag.destroyed".
  f->frames(1);
  EXPECT_NE(std::find(events.begin(), events.end(), "flag-seen"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "flag.destroyed"), events.end());

  // Hiding the component's view ends its steps at once.
  events.clear();
  s->StartCoroutine(s->Long());
  EXPECT_EQ(f->scene().steps().count_owned_by(s), 1u);
  f->view("Canvas/holder").set_active(false);
  // Checked with no frame in between, so the step has to end inside set_active itself.
  EXPECT_EQ(f->scene().steps().count_owned_by(s), 0u);
  EXPECT_NE(std::find(events.begin(), events.end(), "long.destroyed"), events.end());
  // An inactive view starts no step.
  s->StartCoroutine(s->Long());
  // Counts steps of the whole scene rather than of s, so a step started under some other owner
  // would be caught as well.
  EXPECT_EQ(f->scene().steps().count(), 0u);

  // A scene change ends the steps of the old scene.
  f->view("Canvas/holder").set_active(true);
  // Works only because the view has just been made active again; otherwise no step would start and
  // there would be no teardown to observe.
  s->StartCoroutine(s->Long());
  events.clear();
  // A request, carried out by the next frame. From here on s belongs to a scene that is going
  // away, so the checks below read the log and leave the pointer alone.
  f->engine->open("b");
  f->frames(1);
  EXPECT_NE(std::find(events.begin(), events.end(), "long.destroyed"), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), "long-finished"), events.end());
}

// Drives one binding per argument kind through scripted taps and picks, and shows that values
// written by code stay apart from picks made by a student.
TEST_F(EngineTest, BindingsCallOperationsByNameWithArguments) {
  // The views are 150 high and their centres 300 apart, so no tap can hit a neighbour. The
  // dropdown's binding gives no "args": WithInt receives the picked index from the event.
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
       { "name": "b1", "position": [0, 600], "size": [300, 150], "button": {} },
       { "name": "b2", "position": [0, 300], "size": [300, 150], "button": {} },
       { "name": "b3", "position": [0, 0], "size": [300, 150], "button": {} },
       { "name": "b4", "position": [0, -300], "size": [300, 150], "button": {} },
       { "name": "dd", "position": [0, -600], "size": [300, 150], "dropdown": { "options": ["x", "y", "z"] } } ] } ],
    "components": [ { "type": "Probe", "id": "p", "on": "Canvas" } ],
    "bindings": [ { "view": "Canvas/b1", "call": "p.Plain" },
                  { "view": "Canvas/b2", "call": "p.WithInt", "args": [7] },
                  { "view": "Canvas/b3", "call": "p.WithFloat", "args": [2.5] },
                  { "view": "Canvas/b4", "call": "p.WithText", "args": ["host=${setting:school_server_host}"] },
                  { "view": "Canvas/dd", "event": "change", "call": "p.WithInt" } ] })";
  auto f = make({{"a", 0, write("a", doc)}});
  ASSERT_TRUE(f->engine->open_now("a")) << f->engine->last_error();
  f->frames(1);
  f->run("tap b1\ntap b1\ntap b2\ntap b3\ntap b4");
  auto* p = dynamic_cast<Probe*>(f->scene().find_component("p"));
  EXPECT_EQ(p->plain, 2);
  EXPECT_EQ(p->calls_i, 7);
  EXPECT_DOUBLE_EQ(p->calls_f, 2.5);
  // The ${setting:...} part is replaced by the setting's value before the operation is called. The
  // expectation reads the same settings object, so it does not depend on a particular host.
  EXPECT_EQ(p->calls_s, "host=" + f->settings.get("school_server_host"));
  // The change handler gets the picked index, and only for a student's pick that changes it.
  f->run("pick dd 2");
  EXPECT_EQ(p->calls_i, 2);
  // No valid index is -1, so any later call to the handler would show.
  p->calls_i = -1;
  f->view("Canvas/dd").dropdown->value = 0;  // code sets the value: no handler
  f->frames(1);
  EXPECT_EQ(p->calls_i, -1);
  f->run("pick dd 0");  // already the value: not a change
  EXPECT_EQ(p->calls_i, -1);
  f->run("pick dd 1");
  EXPECT_EQ(p->calls_i, 1);
}

// Works with raw pointer positions, taking the geometry from the dropdown helpers instead of
// hard-coding it, so the test follows changes to the list's layout.
TEST_F(EngineTest, DropdownOpensOnATapPicksOnATapOfAnEntryAndScrollsWhenDragged) {
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
       { "name": "dd", "position": [0, 700], "size": [600, 120],
         "dropdown": { "options": ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"], "item_height": 100 } } ] } ],
    "components": [ { "type": "Probe", "id": "p", "on": "Canvas" } ],
    "bindings": [ { "view": "Canvas/dd", "event": "change", "call": "p.WithInt" } ] })";
  auto f = make({{"a", 0, write("a", doc)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  f->frames(1);
  auto* p = dynamic_cast<Probe*>(f->scene().find_component("p"));
  View& dd = f->view("Canvas/dd");
  f->run("tap dd");
  ASSERT_TRUE(dd.dropdown->open);
  // Full tap at a screen point, for places the test works out itself, such as an entry of the open
  // list or an empty spot on the screen.
  auto tap_at = [&](Vec2 at) {
    f->engine->pointer_down(at);
    f->engine->pointer_up(at);
    f->frames(1);
  };
  // The third entry of the list under the box.
  const DropdownList l = dropdown_list(dd, f->engine->screen_size());
  // Entries count from 0, so index 2 is the third, and the value expected after the tap is 2 as
  // well.
  const Rect third = dropdown_item_rect(dd, 2, f->engine->screen_size());
  tap_at({third.x + third.w / 2, third.y + third.h / 2});
  EXPECT_FALSE(dd.dropdown->open);
  EXPECT_EQ(dd.dropdown->value, 2);
  EXPECT_EQ(p->calls_i, 2);
  // Dragging the open list up shows later entries and picks nothing.
  f->run("tap dd");
  // Screen y grows upwards, so this point is half an entry above the list's lower edge. Adding 3.2
  // entry heights moves the finger up, which brings later entries into view.
  const Vec2 start{l.area.x + l.area.w / 2, l.area.y + l.item_h / 2};
  f->engine->pointer_down(start);
  f->engine->pointer_move({start.x, start.y + l.item_h * 3.2f});
  f->engine->pointer_up({start.x, start.y + l.item_h * 3.2f});
  f->frames(1);
  // The lift at the end of a drag must not count as a tap on the entry under it: the list stays
  // open and the value stays 2.
  EXPECT_TRUE(dd.dropdown->open);
  EXPECT_GT(dd.dropdown->scroll_first, 0);
  EXPECT_EQ(dd.dropdown->value, 2);
  // A press outside closes it without a pick.
  tap_at({10, 10});
  // The point (10, 10) is in the lower left corner of the screen, away from both the box and its
  // list.
  EXPECT_FALSE(dd.dropdown->open);
  EXPECT_EQ(p->calls_i, 2);
}

// Follows one text field through typing, deleting, losing focus and Enter. end_edit goes to
// WithText and submit to Plain, so the two events can be checked separately.
TEST_F(EngineTest, TextInputTakesTypedCharactersUpToItsLimitAndReportsTheEndOfEditing) {
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
       { "name": "name", "position": [0, 300], "size": [800, 140], "input": { "limit": 5 } },
       { "name": "other", "position": [0, -300], "size": [300, 150], "button": {} } ] } ],
    "components": [ { "type": "Probe", "id": "p", "on": "Canvas" } ],
    "bindings": [ { "view": "Canvas/name", "event": "end_edit", "call": "p.WithText" },
                  { "view": "Canvas/name", "event": "submit", "call": "p.Plain" } ] })";
  auto f = make({{"a", 0, write("a", doc)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  f->frames(1);
  View& in = f->view("Canvas/name");
  auto* probe = dynamic_cast<Probe*>(f->scene().find_component("p"));
  f->run("tap name");
  ASSERT_EQ(f->engine->focused_input(), &in);
  // The limit counts characters: "ção" is 3 characters, 5 bytes.
  f->engine->type_text("ação");
  f->engine->type_text("zzz");
  f->frames(1);
  // "ação" uses four of the five places, so only the first z of "zzz" fits. The result is 5
  // characters but 7 bytes; a limit counted in bytes would have cut it earlier.
  EXPECT_EQ(in.input->text, "açãoz");
  // Two backspaces take off the z and the o, leaving "açã". Like typed text, pushed events take
  // effect when the next frame runs.
  f->engine->push({InputEvent::Kind::backspace, {}, {}});
  f->engine->push({InputEvent::Kind::backspace, {}, {}});
  f->frames(1);
  EXPECT_EQ(in.input->text, "açã");
  // Tapping elsewhere ends the editing and hands the text over, but sends nothing.
  f->run("tap other");
  EXPECT_EQ(f->engine->focused_input(), nullptr);
  EXPECT_EQ(probe->calls_s, "açã");
  // Losing focus raises end_edit only; a submit here would send a form the student merely tapped
  // away from.
  EXPECT_EQ(probe->plain, 0);
  // Enter ends it too, and sends the form once.
  f->run("tap name");
  f->engine->push({InputEvent::Kind::enter, {}, {}});
  f->frames(1);
  EXPECT_EQ(f->engine->focused_input(), nullptr);
  EXPECT_EQ(probe->plain, 1);
  // Invalid UTF-8 is cleaned before it reaches the text.
  f->run("tap name");
  f->engine->type_text("\xff");
  f->frames(1);
  // The field still holds "açã" from before, and the byte 0xFF, which never occurs in UTF-8,
  // becomes one U+FFFD after it. That makes four characters, within the limit of five.
  EXPECT_EQ(in.input->text, "açã\xEF\xBF\xBD");
}

// The cover comes after the button among its siblings and is larger, so it lies on top. It has no
// button of its own: blocks_input is enough to take the tap.
TEST_F(EngineTest, TapsGoToTheTopmostViewAndCoveredButtonsDoNotFire) {
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
       { "name": "under", "size": [300, 150], "button": {} },
       { "name": "cover", "size": [800, 800], "blocks_input": true } ] } ],
    "components": [ { "type": "Probe", "id": "p", "on": "Canvas" } ],
    "bindings": [ { "view": "Canvas/under", "call": "p.Plain" } ] })";
  auto f = make({{"a", 0, write("a", doc)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  f->frames(1);
  // A scripted tap on a view that something else covers throws, so a script cannot pass by
  // pressing a button the student could not reach.
  EXPECT_THROW(f->run("tap under"), std::runtime_error);
  f->view("Canvas/cover").set_active(false);
  f->run("tap under");
  EXPECT_EQ(dynamic_cast<Probe*>(f->scene().find_component("p"))->plain, 1);
}

// Checks that copies of a template are independent and that moving one under another parent leaves
// it where it was on screen.
TEST_F(EngineTest, TemplatesAreCopiedAtAScreenPositionAndReparentedKeepingIt) {
  // The box is off centre and scaled by 0.5, so keeping a child's screen position needs a real
  // conversion; copying its local position would put it elsewhere.
  const char* doc = R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
       { "name": "box", "position": [300, 200], "size": [600, 600], "scale": 0.5 } ] } ],
    "templates": { "card": { "name": "card", "size": [100, 100], "children": [ { "name": "caption", "text": "hi" } ] } } })";
  auto f = make({{"a", 0, write("a", doc)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  const ViewTemplate* t = f->scene().find_template("card");
  ASSERT_NE(t, nullptr);
  View* a = f->scene().instantiate(*t, {540, 480});
  // The optional third argument turns the copy, in degrees.
  View* b = f->scene().instantiate(*t, {100, 100}, 90);
  ASSERT_NE(a, b);
  EXPECT_NEAR(a->screen_position().x, 540, 0.01);
  EXPECT_NEAR(a->screen_position().y, 480, 0.01);
  EXPECT_EQ(a->child(0)->text->text, "hi");
  EXPECT_FLOAT_EQ(b->rotation, 90);
  a->child(0)->text->text = "changed";
  EXPECT_EQ(t->prototype->child(0)->text->text, "hi");  // copies share nothing

  View& box = f->view("Canvas/box");
  // The last argument asks for the screen position to be kept, hence the same 540 and 480 as
  // before the move.
  f->scene().set_parent(*a, box, true);
  EXPECT_EQ(a->parent(), &box);
  EXPECT_NEAR(a->screen_position().x, 540, 0.01);
  EXPECT_NEAR(a->screen_position().y, 480, 0.01);
  // Paths follow the new parent at once, so the copy is now found under the box by its template's
  // view name.
  EXPECT_EQ(f->scene().find("Canvas/box/card"), a);
}

TEST_F(EngineTest, BackKeyIsDownForExactlyOneFrame) {
  auto f = make({{"a", 0, write("a", kTwoScenes)}});
  ASSERT_TRUE(f->engine->open_now("a"));
  // Adds one for each frame in which the key reads as down, so the total is the number of frames
  // the press lasted.
  struct BackWatcher : Component {
    int seen = 0;
    void Update(float) override { seen += back_key_down() ? 1 : 0; }
  };
  auto* w = static_cast<BackWatcher*>(
      f->scene().add_component(std::make_unique<BackWatcher>(), f->view("Canvas"), "BackWatcher", "w"));
  // open_now had already woken the document's components when this one was added, so it has to be
  // woken separately.
  f->scene().awake_all();
  f->frames(2);
  f->engine->press_back();
  // Three frames after the press tell the cases apart: a press that stuck would count 3, a lost
  // one 0.
  f->frames(3);
  EXPECT_EQ(w->seen, 1);
}

// The bar is as wide as the canvas and pinned to its top, so its bounds expose both the scale and
// the anchoring.
TEST_F(EngineTest, ScreenGeometryFollowsTheCanvasScale) {
  auto f = make({{"a", 0, write("a", R"({ "scene": "a", "build_index": 0,
     "views": [ { "name": "Canvas", "canvas": true, "children": [
        { "name": "top", "anchor": "top", "pivot": "top", "size": [1536, 200] } ] } ] })")}});
  ASSERT_TRUE(f->engine->open_now("a"));
  // 1080 × 1920: the 1536-wide canvas is scaled by 1080/1536 and is taller than 2048 units.
  const Rect r = f->view("Canvas/top").screen_bounds();
  EXPECT_NEAR(r.w, 1080, 0.5);
  EXPECT_NEAR(r.y + r.h, 1920, 0.5);
  // 1080/1536 is about 0.703, so 200 units become about 140.6 pixels.
  EXPECT_NEAR(r.h, 200 * 1080.0 / 1536.0, 0.5);
}

TEST_F(EngineTest, BarsStretchedAcrossSpanAWideScreen) {
  // Built without make() because the screen size has to be given; the document has no components,
  // so no types need registering.
  auto f = std::make_unique<EngineFixture>(std::vector<SceneEntry>{{"a", 0, write("a", R"({ "scene": "a", "build_index": 0,
     "views": [ { "name": "Canvas", "canvas": true, "children": [
        { "name": "bar", "anchor": "top", "pivot": "top", "stretch_x": [0, 100], "size": [1536, 200] } ] } ] })")}},
                                           Vec2{1024, 768});
  ASSERT_TRUE(f->engine->open_now("a")) << f->engine->last_error();
  // 1024 × 768: the canvas is 2048 units high and 2731 wide; the bar follows the width.
  const Rect r = f->view("Canvas/bar").screen_bounds();
  const float k = 768.f / 2048.f;
  EXPECT_NEAR(r.x, 0, 0.5);
  // stretch_x insets the bar by 0 units on the left and 100 on the right. With k = 0.375 that is
  // 1024 - 37.5 = 986.5 pixels; the 1536 in "size" would have given only 576.
  EXPECT_NEAR(r.w, 1024 - 100 * k, 0.5);
  EXPECT_NEAR(r.h, 200 * k, 0.5);
  EXPECT_NEAR(r.y + r.h, 768, 0.5);
}

// Pieces: a document names a shared view by name, changes what it needs, and adds children.
TEST_F(EngineTest, PiecesExpandWithTheirOverrides) {
  // A plain string under "set", as for titulo, replaces just the view's text, while an object
  // changes the named properties. Keys such as "home/icon" are paths inside the piece.
  const std::string path = write("a", R"({ "scene": "a", "build_index": 0,
    "views": [ { "name": "Canvas", "canvas": true, "children": [
      { "piece": "top_bar", "name": "bar", "image": { "color": "#2EAD63" },
        "set": { "titulo": "Checkpoints", "home/icon": { "image": { "emoji": "⬅" } } },
        "children": [ { "name": "extra", "button": {} } ] },
      { "piece": "message_box", "active": true, "set": { "btn_cancel": { "active": true, "position": [-300, -340] } } } ] } ],
    "templates": { "box": { "piece": "loading", "name": "my_loading" } },
    "components": [ { "type": "Probe", "on": "Canvas" } ],
    "bindings": [ { "view": "Canvas/bar/extra", "call": "Probe.Plain" } ] })");
  auto f = make({{"a", 0, path}});
  ASSERT_TRUE(f->engine->open_now("a")) << f->engine->last_error();
  View& bar = f->view("Canvas/bar");
  EXPECT_EQ(bar.image->color, Color::hex(0x2EAD63));
  EXPECT_TRUE(bar.stretch_x.has_value());  // what the override leaves alone stays the piece's
  EXPECT_EQ(f->view("Canvas/bar/titulo").text->text, "Checkpoints");
  // The override changed the words only; the white comes from the piece.
  EXPECT_EQ(f->view("Canvas/bar/titulo").text->color, Color::hex(0xFFFFFF));
  EXPECT_EQ(f->view("Canvas/bar/home/icon").image->emoji, "⬅");
  // Two children from the piece plus "extra", which therefore has index 2.
  ASSERT_EQ(bar.child_count(), 3u);
  EXPECT_EQ(bar.child(2)->name, "extra");  // after the piece's own children
  // No "name" was given for this piece, so the view keeps the piece's own name and is found under
  // it.
  View& box = f->view("Canvas/popUp_Box");
  EXPECT_TRUE(box.active());
  EXPECT_TRUE(f->view("Canvas/popUp_Box/btn_cancel").active());
  EXPECT_EQ(f->view("Canvas/popUp_Box/btn_cancel").position.x, -300);
  EXPECT_EQ(box.child(5)->name, "msg");  // the record service's text child
  // Looked up by its key in "templates", not by the name "my_loading" given to its view. Pieces
  // are allowed there as well as under "views".
  EXPECT_NE(f->scene().find_template("box"), nullptr);
}

// Invalid documents are refused whole, naming the file, the JSON path and what was expected.
struct BadDoc {
  // Becomes part of the test's name, so googletest allows only letters, digits and underscores,
  // and no two rows may share one.
  const char* name;
  const char* json;
  // Start of the expected message after the file path and ": ": first the JSON path, then what was
  // wrong there.
  const char* error;
};

// Takes the temporary folder, registry and make() from EngineTest, and adds only the table row as
// parameter.
class InvalidDocuments : public EngineTest, public ::testing::WithParamInterface<BadDoc> {};

TEST_P(InvalidDocuments, AreRefusedWithAClearError) {
  const BadDoc& bad = GetParam();
  const std::string path = write("a", bad.json);
  auto f = make({{"a", 0, path}});
  EXPECT_FALSE(f->engine->open_now("a"));
  // A refused document must leave no half-built scene behind.
  EXPECT_EQ(f->engine->scene(), nullptr);
  const std::string expected = path + ": " + bad.error;
  // Compares only the beginning, so a row may stop early. The "not_json" row ends at "(" because
  // the JSON parser's own words follow.
  EXPECT_EQ(f->engine->last_error().substr(0, expected.size()), expected);
}

// A string literal that the compiler joins to its neighbours, giving rows a valid "views" member.
// It has no comma or braces of its own, so the row supplies them. Its Canvas has a child btn with
// a button, the two views the component and binding rows refer to.
#define VIEWS R"("views": [ { "name": "Canvas", "canvas": true, "children": [ { "name": "btn", "button": {} } ] } ])"
// Rows keep the rest of their document valid, so the error reported is the one under test. Two are
// easy to misread: a component without "id" takes its type name, which is why two plain Probes
// clash, and "piece_bad_override" reports children[2], the view's place in the expanded piece, not
// its key under "set". New keys or events in the loader change the lists spelled out here.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidDocuments,
    ::testing::Values(
        BadDoc{"not_json", "{ nope", "$: expected a JSON document ("},
        BadDoc{"no_views", R"({ "scene": "a", "build_index": 0 })", "$.views: expected an array of one or more views"},
        BadDoc{"bad_index", R"({ "scene": "a", "build_index": "0", )" VIEWS "}", "$.build_index: expected a whole number"},
        // The scene table holds the index; a document that states another is refused.
        BadDoc{"index_not_the_tables", R"({ "scene": "a", "build_index": 4, )" VIEWS "}", "$.build_index: expected 0, found 4"},
        BadDoc{"unknown_key", R"({ "scene": "a", "build_index": 0, "colour": 1, )" VIEWS "}",
               "$.colour: unknown key; expected one of: scene, build_index, views, templates, components, bindings, tablet, landscape, start"},
        BadDoc{"unknown_view_key", R"({ "scene": "a", "build_index": 0, "views": [ { "name": "C", "colour": 1 } ] })",
               "$.views[0].colour: unknown key; expected one of: name, active, position, size, pivot, anchor, stretch, stretch_x, "
               "scale, rotation, clip, canvas, blocks_input, catches_pointer, children, text, image, button, dropdown, input, "
               "scroll, animator, arrange, sound"},
        BadDoc{"bad_size", R"({ "scene": "a", "build_index": 0, "views": [ { "name": "C", "size": [1] } ] })",
               "$.views[0].size: expected an array of two numbers, found [1]"},
        BadDoc{"bad_colour", R"({ "scene": "a", "build_index": 0, "views": [ { "name": "C", "image": { "color": "red" } } ] })",
               "$.views[0].image.color: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"red\""},
        BadDoc{"unknown_type", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Nope", "on": "Canvas" } ] })",
               "$.components[0].type: expected a known component type, found \"Nope\""},
        BadDoc{"unknown_field", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas", "values": { "tagg": "x" } } ] })",
               "$.components[0].values.tagg: component Probe has no field \"tagg\""},
        BadDoc{"wrong_value_kind", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas", "values": { "tag": 3 } } ] })",
               "$.components[0].values.tag: expected a text, found 3"},
        BadDoc{"missing_view", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas", "refs": { "target": "Canvas/nope" } } ] })",
               "$.components[0].refs.target: expected a view path, found \"Canvas/nope\" (no such view)"},
        BadDoc{"unknown_op", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas/btn", "call": "Probe.Nope" } ] })",
               "$.bindings[0].call: component \"Probe\" (Probe) has no operation \"Nope\""},
        BadDoc{"wrong_arg", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas/btn", "call": "Probe.WithInt", "args": ["7"] } ] })",
               "$.bindings[0].args[0]: expected a whole number, found \"7\""},
        BadDoc{"missing_arg", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas/btn", "call": "Probe.WithText" } ] })",
               "$.bindings[0].args: Probe.WithText needs an argument"},
        BadDoc{"tap_without_button", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas", "call": "Probe.Plain" } ] })",
               "$.bindings[0].event: \"tap\" needs a view with a button"},
        BadDoc{"edit_without_input", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas/btn", "event": "edit", "call": "Probe.Plain" } ] })",
               "$.bindings[0].event: \"edit\" needs a view with a text input"},
        BadDoc{"unknown_event", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" } ], "bindings": [ { "view": "Canvas/btn", "event": "tapp", "call": "Probe.Plain" } ] })",
               "$.bindings[0].event: expected tap, change, edit, end_edit, submit, down, up, begin_drag, drag, end_drag or drop, found \"tapp\""},
        BadDoc{"duplicate_names", R"({ "scene": "a", "build_index": 0, "views": [ { "name": "C", "children": [ { "name": "x" }, { "name": "x" } ] } ], "components": [ { "type": "Probe", "on": "C/x" } ] })",
               "$.components[0].on: the view path \"C/x\" names more than one view (names must differ)"},
        BadDoc{"duplicate_ids", R"({ "scene": "a", "build_index": 0, )" VIEWS R"(, "components": [ { "type": "Probe", "on": "Canvas" }, { "type": "Probe", "on": "Canvas" } ] })",
               "$.components[1].id: component id \"Probe\" is used twice (give each an \"id\")"},
        BadDoc{"unknown_piece", R"({ "scene": "a", "build_index": 0, "views": [ { "name": "C", "children": [ { "piece": "nope" } ] } ] })",
               "$.views[0].children[0].piece: no piece \"nope\" (expected the packaged file scenes/pieces/nope.json)"},
        BadDoc{"piece_outside", R"({ "scene": "a", "build_index": 0, "views": [ { "piece": "../menu" } ] })",
               "$.views[0].piece: expected a piece name of small letters, digits and _, found \"../menu\""},
        BadDoc{"piece_path", R"({ "scene": "a", "build_index": 0, "views": [ { "piece": "top_bar", "set": { "titulo/x": "a" } } ] })",
               "$.views[0].set.titulo/x: expected a view path inside the piece, found \"titulo/x\" (no such view)"},
        BadDoc{"piece_rename", R"({ "scene": "a", "build_index": 0, "views": [ { "piece": "top_bar", "set": { "home": { "name": "x" } } } ] })",
               "$.views[0].set.home.name: views inside a piece keep their names"},
        BadDoc{"piece_key", R"({ "scene": "a", "build_index": 0, "views": [ { "piece": "loading", "scroll": {} } ] })",
               "$.views[0].scroll: unknown key; expected one of: piece, set, children, name"},
        BadDoc{"piece_bad_override", R"({ "scene": "a", "build_index": 0, "views": [ { "piece": "loading", "set": { "label": { "text": { "size": -1 } } } } ] })",
               "$.views[0].children[2].text.size: expected a size above 0 and at most 1000"},
        BadDoc{"wrong_scene_name", R"({ "scene": "zzz", "build_index": 0, )" VIEWS "}", "$.scene: expected \"a\", found \"zzz\""}),
    [](const ::testing::TestParamInfo<BadDoc>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quillo
