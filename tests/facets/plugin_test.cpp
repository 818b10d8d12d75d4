// A facet kind written outside the engine, in one file as the standard ones are: the loader, the
// pointer and the renderer reach it through the facet table alone. (Its own test program: the
// kind it adds to the table must not show up in other programs' messages.)

#include <fstream>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "platform/layout/doc_read.h"
#include "platform/render/offscreen.h"
#include "platform/render/painter.h"
#include "platform/scene/facet.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// A coloured square that counts its taps. Its data lives beside the views, as a test's may.
struct Stamp {
  Color color;
  int taps = 0;
};
std::map<const View*, Stamp> stamps;

class StampKind final : public FacetKind {
 public:
  std::string_view key() const override { return "stamp"; }
  bool on(const View& v) const override { return stamps.count(&v) > 0; }
  void parse(View& v, const nlohmann::json& j, const std::string& path) const override {
    doc::check_keys(j, path, {"color"});
    Stamp& s = stamps[&v];
    doc::each(j, "color", [&](const nlohmann::json& c) { s.color = doc::color(c, path + ".color"); });
  }
  bool takes_pointer(const View&) const override { return true; }
  bool tap(View& v, const ViewEvent&, Engine&) const override {
    ++stamps[&v].taps;
    return true;
  }
  void record(const View& v, Painter& p, const PaintArgs&) const override { p.hash().add(stamps.at(&v).color); }
  void paint(const View& v, Painter& p, const PaintArgs& a) const override {
    p.panel(a.m, a.box, 0, sdl_color(stamps.at(&v).color, a.ctx), {}, 0);
  }
};

struct PluginFacet : ::testing::Test {
  static void SetUpTestSuite() { facet_table().add(std::make_unique<StampKind>()); }
  void SetUp() override { stamps.clear(); }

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
  ASSERT_EQ(stamps.count(&s), 1u);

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
  EXPECT_EQ(stamps[&s].taps, 1);
  // A change to what it paints is painted again.
  stamps[&s].color = Color::hex(0x2040E0);
  f->frames(1);
  EXPECT_EQ(shell.pixel(200, 150), Color::hex(0x2040E0));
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
