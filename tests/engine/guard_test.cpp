// A fault in a screen's code stops at the call from the engine that ran it: logged with the
// component and the operation, and the screen goes on taking taps, frames and scene changes.

#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/doc_fixture.h"
#include "platform/picker/picker.h"
#include "platform/world/world.h"

namespace quillo {
namespace {

using testing::DocScene;

// The entries that throw in the next scene opened, and what the good button counted.
std::set<std::string> g_fail;
int g_good = 0;

void maybe(const std::string& entry) {
  if (g_fail.count(entry)) throw std::runtime_error(entry + " failed");
}

class Faulty : public Component, public WorldListener {
 public:
  View* other = nullptr;
  View* pad = nullptr;

  void Awake() override { maybe("Awake"); }
  void OnEnable() override { maybe("OnEnable"); }
  void Start() override {
    on_tap(other, [] { maybe("tap handler"); });
    on_pointer(pad, ViewEvent::Kind::down, [](const ViewEvent&) { maybe("pointer handler"); });
    maybe("Start");
  }
  void Update(float) override { maybe("Update"); }
  void OnDisable() override { maybe("OnDisable"); }
  void OnDestroy() override { maybe("OnDestroy"); }
  void FixedUpdate(float) override { maybe("FixedUpdate"); }

  void Op() { maybe("operation"); }
  void AtStart() { maybe("start call"); }
  void Good() { ++g_good; }
  void Pick() {
    services().picker->open(callback("image picker answer", [](const PickResult&) { maybe("picker answer"); }));
  }
};

void register_faulty(Registry& r) {
  r.add<Faulty>("Faulty")
      .ref("other", &Faulty::other)
      .ref("pad", &Faulty::pad)
      .op("Op", &Faulty::Op)
      .op("AtStart", &Faulty::AtStart)
      .op("Good", &Faulty::Good)
      .op("Pick", &Faulty::Pick);
}

const char* kDoc = R"({ "scene": "a", "build_index": 0,
  "world": { "camera": { "position": [0, 0, -10] }, "objects": [ { "name": "box", "position": [0, 0, 0] } ] },
  "views": [ { "name": "Canvas", "canvas": true, "children": [
    { "name": "good", "position": [-300, 600], "size": [200, 200], "button": {} },
    { "name": "bad", "position": [0, 600], "size": [200, 200], "button": {} },
    { "name": "other", "position": [300, 600], "size": [200, 200], "button": {} },
    { "name": "pad", "position": [0, 0], "size": [200, 200] } ] } ],
  "components": [ { "type": "Faulty", "id": "faulty", "on": "Canvas", "refs": { "other": "Canvas/other", "pad": "Canvas/pad" } } ],
  "bindings": [ { "view": "Canvas/good", "call": "faulty.Good" },
                { "view": "Canvas/bad", "call": "faulty.Op" } ],
  "start": [ { "call": "faulty.AtStart" } ] })";

struct Case {
  const char* entry;   // what throws
  const char* called;  // how the fault line names the operation
  std::function<void(DocScene&)> reach;
};

TEST(Guard, EveryKindOfEntryIntoAScreenLogsItsFaultAndTheScreenGoesOn) {
  const auto tap = [](const char* path) { return [path](DocScene& s) { s.tap(s.view(path)); }; };
  const auto frames = [](DocScene& s) { s.f->frames(3); };
  const Case cases[] = {
      {"Awake", "Awake", frames},
      {"OnEnable", "OnEnable", frames},
      {"Start", "Start", frames},
      {"Update", "Update", frames},
      {"start call", "AtStart, called at start", frames},
      {"operation", "Op, bound to tap on Canvas/bad", tap("Canvas/bad")},
      {"tap handler", "tap on Canvas/other", tap("Canvas/other")},
      {"pointer handler", "down on Canvas/pad", tap("Canvas/pad")},
      {"FixedUpdate", "FixedUpdate", frames},
      {"picker answer", "image picker answer",
       [](DocScene& s) {
         s.component<Faulty>("faulty").Pick();
         s.f->picker.cancel();
         s.f->frames(1);
       }},
      {"OnDisable", "OnDisable",
       [](DocScene& s) {
         s.view("Canvas").set_active(false);
         s.view("Canvas").set_active(true);
       }},
      // The scene opened again: the old one ends, the new one is the screen that goes on.
      {"OnDestroy", "OnDestroy", [](DocScene& s) { s.engine().open("a"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    g_fail = {c.entry};
    g_good = 0;
    DocScene s(kDoc, register_faulty);
    ASSERT_TRUE(s.opened) << s.f->engine->last_error();
    c.reach(s);
    s.f->frames(2);
    const std::string line = std::string("faulty.") + c.called + " stopped by an error: " + c.entry + " failed (Faulty)";
    EXPECT_EQ(s.f->log.count(line), 1u) << "a fault that repeats is logged once";
    EXPECT_EQ(s.engine().current_event(), nullptr);
    // The screen still answers: the pointer is free, the good button counts, frames run on.
    s.tap(s.view("Canvas/good"));
    EXPECT_EQ(g_good, 1);
    s.tap(s.view("Canvas/bad"));
    s.tap(s.view("Canvas/good"));
    EXPECT_EQ(g_good, 2);
  }
  g_fail.clear();
}

}  // namespace
}  // namespace quillo
