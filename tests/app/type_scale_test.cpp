// The menu's and My Vocabulary's screens on the type scale: once fitted to its box, no text a
// child reads there is smaller than small print (48 units), at the smallest and largest shapes.

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include <SDL.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "platform/render/fonts.h"
#include "platform/render/text_layout.h"
#include "state/DataModel.h"
#include "support/fixture.h"

namespace quillo {
namespace {

constexpr float kSmallPrint = 48;

// Built on first use and then shared by each measurement in the run, so the fonts are not set up
// again for every text.
FontLibrary& fonts() {
  static FontLibrary f;
  return f;
}

// The size in layout units a text is drawn at, as the renderer fits it (0 without a font).
float drawn_units(const View& v, float canvas_scale) {
  // The caller must have checked that the view has a text, since the pointer is followed
  // unchecked.
  const TextFacet& t = *v.text;
  const Affine m = v.local_to_screen();
  // Unfitted text needs no rendering: a size of 60 on a view scaled by 0.5, with a canvas scale of
  // 0.5, is 30 pixels and so 60 units.
  if (!t.fit) return t.size * m.scale_y() / canvas_scale;
  TextRequest req;
  req.px = std::max(1, static_cast<int>(std::lround(t.size * m.scale_y())));
  req.bold = t.bold;
  req.wrap = t.wrap;
  req.fit = true;
  req.box_w = std::max(1, static_cast<int>(v.box_size().x * m.scale_x()));
  req.box_h = std::max(1, static_cast<int>(v.box_size().y * m.scale_y()));
  req.min_px = static_cast<int>(std::lround(kSmallPrint * canvas_scale));
  TextBlock b = render_text_block(fonts(), t.text, req);
  // The surface belongs to this function once rendered; only the pixel size is kept.
  if (b.surface) SDL_FreeSurface(b.surface);
  return static_cast<float>(b.px) / canvas_scale;
}

// Adds a line for each undersized text in this view and those below it. An inactive view ends the
// walk there, so its children are not measured.
void small_texts(const View& v, float canvas_scale, std::ostringstream& out) {
  if (!v.active()) return;
  if (v.text && !v.text->text.empty()) {
    const float units = drawn_units(v, canvas_scale);
    // Half a unit of slack absorbs rounding to whole pixels: at a canvas scale of 0.67, 48 units
    // are 32.16 pixels, drawn at 32, which reads back as about 47.8.
    if (units > 0 && units < kSmallPrint - 0.5f) out << v.path() << " is drawn at " << units << " units\n";
  }
  for (const auto& c : v.children()) small_texts(*c, canvas_scale, out);
}

struct Visit {
  const char* name;
  const char* scene;
  const char* script;
};

// The form's script taps item13, one past the twelve cards the test loads.
const Visit kVisits[] = {
    {"menu", "menu", ""},
    {"categories", "myvocabulary", ""},
    {"board", "classroomObjects", ""},
    {"card", "classroomObjects", "tap item1"},
    {"form", "classroomObjects", "tap item13\ntap Canvas/pop_form/gravar"},
};

class TypeScale : public ::testing::TestWithParam<Vec2> {};

TEST_P(TypeScale, MenuAndVocabularyTextsAreNoSmallerThanSmallPrint) {
  const Vec2 screen = GetParam();
  std::string problems;
  for (const Visit& visit : kVisits) {
    // The model is a singleton that outlives the fixture, so each visit clears it before filling
    // in its own data.
    DataModel::reset();
    testing::EngineFixture f(scene_table(), screen);
    register_all(f.registry);
    DataModel::instance().email = std::string("ana.souza@quillo.test");
    if (std::string(visit.scene) == "classroomObjects") {
      // Twelve cards, as the packaged dictionary's first category has.
      auto cards = nlohmann::json::array();
      for (const char* w : {"pencil", "pen", "book", "notebook", "eraser", "ruler", "scissors", "glue", "crayon",
                            "paintbrush", "school\\nbag", "desk"})
        cards.push_back({{"imagem", std::string("c_") + w}, {"texto", w}, {"audio", std::string("c_") + w + ".ogg"}});
      DataModel::instance().DB_Array =
          nlohmann::json::array({{{"title", "Classroom Objects"}, {"foto", "c"}, {"card", cards}}});
      DataModel::instance().id_list = 0;
    }
    // A scene that fails to open ends the test for this shape, leaving later visits unmeasured.
    ASSERT_TRUE(f.engine->open_now(visit.scene)) << f.engine->last_error();
    f.frames(3);
    if (*visit.script) f.run(visit.script);
    f.frames(2);
    std::ostringstream out;
    for (const auto& r : f.scene().roots()) small_texts(*r, f.scene().canvas_scale(), out);
    // Collected across visits, so one failure names every screen with small text.
    if (!out.str().empty()) problems += std::string("-- ") + visit.name + "\n" + out.str();
  }
  EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, TypeScale,
                         ::testing::Values(Vec2{720, 1280}, Vec2{1080, 1920}, Vec2{1536, 2048}, Vec2{2048, 1536}),
                         [](const auto& i) {
                           // The cast drops the decimals: test names allow no dot, and a float
                           // would give "720.000000".
                           return std::to_string(static_cast<int>(i.param.x)) + "x" +
                                  std::to_string(static_cast<int>(i.param.y));
                         });

}  // namespace
}  // namespace quillo
