// Nothing the engine, a handler or a step holds may outlive the view or component it points at.

#include <gtest/gtest.h>

#include "engine/doc_fixture.h"

namespace quillo {
namespace {

using testing::DocScene;

std::vector<std::string>* g_notes = nullptr;
void note(const std::string& n) {
  if (g_notes) g_notes->push_back(n);
}

struct Sentinel {
  std::string name;
  ~Sentinel() { note(name + ".destroyed"); }
};

class Keeper : public Component {
 public:
  View* listen = nullptr;  // a view whose taps this component follows, attached at run time
  View* doomed = nullptr;
  int taps = 0;
  std::string seen, caught;
  int result = 0;

  void Start() override {
    if (listen) on_tap(listen, [this] { ++taps; });
  }
  void OnDestroy() override { note(id() + ".OnDestroy"); }

  void Plain() { ++taps; }
  void DestroySelf() {
    scene().destroy_view(*view());
    seen = view()->name;  // still readable: it leaves at the end of the frame
  }
  Step Echo(std::string s) {
    co_await next_frame();
    co_await next_frame();
    seen = s;
  }
  Step DestroysAndReads() {
    scene().destroy_view(*doomed);
    note("destroyed " + doomed->name);
    co_await seconds(0);
    note("step resumed");
  }
  Step Throws() {
    co_await next_frame();
    throw std::runtime_error("boom");
  }
  Task<int> Twice(int x) {
    Sentinel s{"task"};
    co_await seconds(0.5);
    co_return 2 * x;
  }
  Step UsesTask() { result = co_await Twice(21); }
  Task<int> Fails() {
    co_await next_frame();
    throw std::runtime_error("task broke");
  }
  Step CatchesTask() {
    try {
      co_await Fails();
    } catch (const std::exception& e) {
      caught = e.what();
    }
  }
  void RefText(const std::string&) {}
};

// Step operations take their arguments by value; a reference parameter does not register.
template <auto F>
concept Registers = requires(TypeBuilder<Keeper>& b) { b.op("x", F); };
static_assert(Registers<&Keeper::Echo>);
static_assert(!Registers<&Keeper::RefText>);

const char* kDoc = R"({ "scene": "a", "build_index": 0,
  "views": [ { "name": "Canvas", "canvas": true, "children": [
     { "name": "btn", "position": [0, 700], "size": [400, 150], "button": {} },
     { "name": "list", "position": [0, 350], "size": [600, 200], "scroll": {},
       "children": [ { "name": "content", "size": [600, 1000] } ] },
     { "name": "panel", "position": [0, 0], "size": [400, 150], "children": [ { "name": "inner" } ] },
     { "name": "self", "position": [0, -200], "size": [400, 150], "button": {} },
     { "name": "field", "position": [0, -450], "size": [600, 150], "input": {} },
     { "name": "dd", "position": [0, -700], "size": [600, 120], "dropdown": { "options": ["a", "b", "c"] } } ] } ],
  "components": [ { "type": "Keeper", "id": "k", "on": "Canvas", "refs": { "doomed": "Canvas/panel" } },
                  { "type": "Keeper", "id": "target", "on": "Canvas/panel/inner", "refs": { "listen": "Canvas/btn" } },
                  { "type": "Keeper", "id": "self", "on": "Canvas/self" } ],
  "bindings": [ { "view": "Canvas/btn", "call": "target.Plain" },
                { "view": "Canvas/self", "call": "self.DestroySelf" },
                { "view": "Canvas/self", "call": "k.Plain" },
                { "view": "Canvas/field", "event": "end_edit", "call": "k.Echo" } ] })";

void register_keeper(Registry& r) {
  r.add<Keeper>("Keeper").ref("listen", &Keeper::listen).ref("doomed", &Keeper::doomed)
      .op("Plain", &Keeper::Plain).op("DestroySelf", &Keeper::DestroySelf).op("Echo", &Keeper::Echo);
}

struct LifetimeTest : ::testing::Test {
  void SetUp() override { g_notes = &notes; }
  void TearDown() override { g_notes = nullptr; }
  std::vector<std::string> notes;
};

// The pointer is busy with a view (pressed, dragged, an open list, a focused input) and the
// view goes: what comes next must neither reach it nor stay stuck on it.
TEST_F(LifetimeTest, ViewsThePointerIsBusyWithMayBeDestroyed) {
  struct Case {
    const char* name;
    const char* view;
    std::function<void(DocScene&)> before;  // with the view still there
    std::function<void(DocScene&, Vec2)> after;
  };
  const std::vector<Case> cases = {
      {"press then release on a button", "Canvas/btn", [](DocScene& s) { s.down(DocScene::centre(s.view("Canvas/btn"))); },
       [](DocScene& s, Vec2 at) { s.up(at); }},
      {"a scroll view mid-drag", "Canvas/list",
       [](DocScene& s) {
         const Vec2 c = DocScene::centre(s.view("Canvas/list"));
         s.down(c);
         s.move(c + Vec2{0, 80});
       },
       [](DocScene& s, Vec2 at) {
         s.move(at + Vec2{0, 160});
         s.up(at + Vec2{0, 160});
       }},
      {"an open dropdown", "Canvas/dd", [](DocScene& s) { s.tap(s.view("Canvas/dd")); },
       [](DocScene& s, Vec2) { EXPECT_EQ(s.engine().open_dropdown(), nullptr); }},
      {"a focused input", "Canvas/field", [](DocScene& s) { s.tap(s.view("Canvas/field")); },
       [](DocScene& s, Vec2) {
         EXPECT_EQ(s.engine().focused_input(), nullptr);
         s.engine().type_text("x");
         s.f->frames(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocScene s(kDoc, register_keeper);
    ASSERT_TRUE(s.opened) << s.engine().last_error();
    View& v = s.view(c.view);
    const Vec2 at = DocScene::centre(v);
    c.before(s);
    s.scene().destroy_view(v);
    s.f->frames(1);
    ASSERT_EQ(s.scene().find(c.view), nullptr);
    c.after(s, at);
    EXPECT_EQ(s.component<Keeper>("target").taps, 0);
    // The engine is free again: a tap elsewhere lands.
    if (s.scene().find("Canvas/btn")) {
      s.tap(s.view("Canvas/btn"));
      EXPECT_EQ(s.component<Keeper>("target").taps, 2) << "the binding and the run-time handler";
    }
  }
}

TEST_F(LifetimeTest, HandlersDieWithTheComponentThatMadeThem) {
  DocScene s(kDoc, register_keeper);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  View& btn = s.view("Canvas/btn");
  s.tap(btn);
  EXPECT_EQ(s.component<Keeper>("target").taps, 2);
  // The document's binding and the handler attached in Start both belong to "target".
  s.scene().destroy_view(s.view("Canvas/panel"));
  s.f->frames(1);
  EXPECT_EQ(s.scene().find_component("target"), nullptr);
  EXPECT_TRUE(btn.button->on_tap.empty());
  s.tap(btn);  // under AddressSanitizer this is where a freed component would be called
  EXPECT_EQ(notes, std::vector<std::string>{"target.OnDestroy"});
}

TEST_F(LifetimeTest, AViewDestroyedInsideItsOwnTapHandlerLeavesAfterTheHandlers) {
  DocScene s(kDoc, register_keeper);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  const Vec2 at = DocScene::centre(s.view("Canvas/self"));
  s.down(at);
  s.up(at);
  // The second handler on the same button still ran, and the first read its view after
  // asking to destroy it.
  EXPECT_EQ(s.component<Keeper>("k").taps, 1);
  EXPECT_EQ(s.scene().find("Canvas/self"), nullptr);
  EXPECT_EQ(s.scene().find_component("self"), nullptr);
  EXPECT_EQ(notes, std::vector<std::string>{"self.OnDestroy"});
  s.down(at);
  s.up(at);
  EXPECT_EQ(s.component<Keeper>("k").taps, 1);
}

TEST_F(LifetimeTest, DestructionWaitsForTheFramesFixedPointAfterTheSteps) {
  DocScene s(kDoc, register_keeper);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  Keeper& k = s.component<Keeper>("k");
  k.StartCoroutine(k.DestroysAndReads());
  EXPECT_NE(s.scene().find("Canvas/panel"), nullptr);  // outside a frame: still there
  s.f->frames(1);
  EXPECT_EQ(notes, (std::vector<std::string>{"destroyed panel", "step resumed", "target.OnDestroy"}));
  EXPECT_EQ(s.scene().find("Canvas/panel"), nullptr);
}

TEST_F(LifetimeTest, AStepKeepsTheTextItWasGivenAfterTheCallersCopyIsGone) {
  DocScene s(kDoc, register_keeper);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  s.f->run("type field hello");  // Enter ends the edit; the handler's text is a copy of its own
  s.view("Canvas/field").input->text = "changed";
  EXPECT_EQ(s.component<Keeper>("k").seen, "") << "the step is still waiting";
  s.f->frames(3);
  EXPECT_EQ(s.component<Keeper>("k").seen, "hello");
}

TEST_F(LifetimeTest, TasksHandBackValuesAndErrorsAndStepErrorsGoToTheLog) {
  DocScene s(kDoc, register_keeper);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  Keeper& k = s.component<Keeper>("k");
  k.StartCoroutine(k.UsesTask());
  s.f->frames(20);
  EXPECT_EQ(k.result, 0) << "the task waits half a second";
  s.f->frames(15);
  EXPECT_EQ(k.result, 42);

  k.StartCoroutine(k.CatchesTask());
  s.f->frames(2);
  EXPECT_EQ(k.caught, "task broke");

  k.StartCoroutine(k.Throws());
  s.f->frames(2);
  EXPECT_TRUE(s.f->log.has("step ended by an error: boom (Keeper)"));
  EXPECT_EQ(s.scene().steps().count_owned_by(&k), 0u);

  // A task dies with the step that awaits it.
  notes.clear();
  Keeper& self = s.component<Keeper>("self");
  self.StartCoroutine(self.UsesTask());
  s.view("Canvas/self").set_active(false);
  EXPECT_EQ(notes, std::vector<std::string>{"task.destroyed"});
  EXPECT_EQ(self.result, 0);
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

class Caller : public Component {
 public:
  std::string error;
  Step Fetch() {
    auto req = co_await request(services().http->get("http://127.0.0.1:1/x"));
    error = req->result().error;
  }
};

// An engine wired with no services still runs screens: each one left out is a stand-in.
TEST(Services, LeftOutOnesAreStandInsThatDoNothingAndSaySo) {
  Registry registry;
  Engine engine(Services{}, registry, {}, {1080, 1920});
  auto scene = std::make_unique<Scene>(engine, "bare", 0);
  View* root = scene->add_root(std::make_unique<View>("Canvas"));
  auto* c = static_cast<Caller*>(scene->add_component(std::make_unique<Caller>(), *root, "Caller", "c"));
  engine.adopt(std::move(scene));
  c->log("nobody hears this");
  c->services().analytics->event("x");
  c->StartCoroutine(c->Fetch());
  engine.frame(1.f / 60);
  EXPECT_EQ(c->error, "no HTTP client");
  std::string why;
  const Files& files = c->services().files.get();
  EXPECT_FALSE(files.write_atomic(files.data_path("userinfo_a.dat"), {1, 2}, &why));
  EXPECT_EQ(why, "no data folder");
  Services s;
  MemoryLog log;
  s.log = &log;
  s.log = nullptr;  // a null pointer falls back to the stand-in
  EXPECT_TRUE(s.log.is_stand_in());
}

}  // namespace
}  // namespace quillo
