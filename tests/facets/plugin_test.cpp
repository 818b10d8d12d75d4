// A facet kind written outside the engine, in one file as the standard ones are: the loader, the
// pointer and the renderer reach it through the facet table alone. (Its own test program: the
// kind it adds to the table must not show up in other programs' messages.)

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/layout/doc_read.h"
#include "platform/render/offscreen.h"
#include "platform/render/painter.h"
#include "platform/scene/facet.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// A coloured square that counts its taps. Its data lives in the view without a member of its
// own there, as a kind added later keeps it.
struct Stamp {
  Color color;
  int taps = 0;
};

class StampKind final : public FacetKind {
 public:
  std::string_view key() const override { return "stamp"; }
  bool on(const View& v) const override { return v.facet<Stamp>() != nullptr; }
  void parse(View& v, const nlohmann::json& j, const std::string& path) const override {
    doc::check_keys(j, path, {"color"});
    Stamp& s = v.add_facet<Stamp>();
    doc::each(j, "color", [&](const nlohmann::json& c) { s.color = doc::color(c, path + ".color"); });
  }
  bool takes_pointer(const View&) const override { return true; }
  bool tap(View& v, const ViewEvent&, Engine&) const override {
    ++v.facet<Stamp>()->taps;
    return true;
  }
  void record(const View& v, Painter& p, const PaintArgs&) const override { p.hash().add(v.facet<Stamp>()->color); }
  void paint(const View& v, Painter& p, const PaintArgs& a) const override {
    p.panel(a.m, a.box, 0, sdl_color(v.facet<Stamp>()->color, a.ctx), {}, 0);
  }
};

struct PluginFacet : ::testing::Test {
  static void SetUpTestSuite() { facet_table().add(std::make_unique<StampKind>()); }

  // A 400 × 300 screen drawn offscreen, with one document.
  std::unique_ptr<testing::EngineFixture> open(const std::string& views) {
    const std::string path = dir.path() + "/a.json";
    std::ofstream(path) << R"({ "scene": "a", "build_index": 0, "views": [ { "name": "Canvas", "canvas": true, "children": [ )"
                        << views << " ] } ] }";
    auto f = std::make_unique<testing::EngineFixture>(std::vector<SceneEntry>{{"a", 0, path}}, Vec2{400, 300});
    opened = f->engine->open_now("a");
    return f;
  }
  testing::TempDir dir;
  bool opened = false;
};

TEST_F(PluginFacet, IsReadTappedAndDrawnThroughTheTable) {
  auto f = open(R"({ "name": "s", "size": [1000, 1000], "stamp": { "color": "#E02020" } })");
  ASSERT_TRUE(opened) << f->engine->last_error();
  View& s = f->view("Canvas/s");
  ASSERT_NE(s.facet<Stamp>(), nullptr);

  OffscreenShell shell(400, 300, testing::source_assets());
  ASSERT_TRUE(shell.ok());
  shell.attach(*f->engine);
  f->frames(1);
  const Color centre = shell.pixel(200, 150), outside = shell.pixel(20, 20);
  EXPECT_EQ(centre, Color::hex(0xE02020));
  EXPECT_NE(outside, Color::hex(0xE02020));

  // It catches the pointer, so a tap on it reaches its tap hook.
  f->engine->pointer_down({200, 150});
  f->engine->pointer_up({200, 150});
  f->frames(1);
  EXPECT_EQ(s.facet<Stamp>()->taps, 1);
  // A change to what it paints is painted again.
  s.facet<Stamp>()->color = Color::hex(0x2040E0);
  f->frames(1);
  EXPECT_EQ(shell.pixel(200, 150), Color::hex(0x2040E0));
}

// A template's copies (pieces, photos laid out from a prototype) carry the kind's data, each its own.
TEST(FacetSlots, AreCopiedWithTheViewAndKeptApartByType) {
  struct Other {
    int n = 7;
  };
  View v("v");
  v.add_facet<Stamp>().taps = 3;
  EXPECT_EQ(v.facet<Other>(), nullptr);
  EXPECT_EQ(v.add_facet<Other>().n, 7);
  EXPECT_EQ(&v.add_facet<Stamp>(), v.facet<Stamp>()) << "a second add keeps the data there";
  v.add_child(std::make_unique<View>("child"))->add_facet<Stamp>().taps = 5;

  auto copy = v.clone();
  ASSERT_NE(copy->facet<Stamp>(), nullptr);
  EXPECT_EQ(copy->facet<Stamp>()->taps, 3);
  EXPECT_EQ(copy->child(0)->facet<Stamp>()->taps, 5);
  ++copy->facet<Stamp>()->taps;
  EXPECT_EQ(v.facet<Stamp>()->taps, 3);
  EXPECT_NE(copy->facet<Other>(), nullptr);
}

// The standard facets added after the first copy went in too: a particle burst and a toast made
// by a prototype go with its copies.
TEST(FacetSlots, ACopyKeepsItsParticlesAndToast) {
  View v("v");
  v.particles = ParticlesFacet{};
  v.toast = ToastFacet{};
  auto copy = v.clone();
  EXPECT_TRUE(copy->particles.has_value());
  EXPECT_TRUE(copy->toast.has_value());
}

TEST_F(PluginFacet, ItsErrorsNameTheDocumentPathAndItsKeyIsListed) {
  auto f = open(R"({ "name": "s", "stamp": { "color": "red" } })");
  EXPECT_FALSE(opened);
  EXPECT_NE(f->engine->last_error().find("$.views[0].children[0].stamp.color: expected a colour"), std::string::npos)
      << f->engine->last_error();
  auto g = open(R"({ "name": "s", "stmp": {} })");
  EXPECT_FALSE(opened);
  EXPECT_NE(g->engine->last_error().find("arrange, sound, motion, particles, toast, stamp"), std::string::npos) << g->engine->last_error();
}

}  // namespace
}  // namespace quillo
