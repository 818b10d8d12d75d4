// Drawing the view tree: placement, order, clipping, panels, pictures, controls and effects,
// checked by reading back the offscreen surface.

#include <fstream>
#include <limits>

#include "platform/picture/picture.h"
#include "render/render_fixture.h"

namespace quillo::render_test {
namespace {

TEST_F(RenderTest, PanelCoversItsBoxMeasuredFromTheBottomLeft) {
  View* v = panel(nullptr, {90, 55}, {100, 50}, kRed);  // x 40..140, y 30..80
  v->pivot = {0.5f, 0.5f};
  draw();
  EXPECT_TRUE(near(at(90, 55), kRed)) << ::testing::PrintToString(at(90, 55));
  EXPECT_TRUE(near(at(41, 31), kRed));
  EXPECT_TRUE(near(at(138, 78), kRed));
  EXPECT_TRUE(near(at(90, H - 55), kBg)) << "drawn upside down";
  EXPECT_TRUE(near(at(37, 55), kBg));
  EXPECT_TRUE(near(at(142, 55), kBg));
  EXPECT_TRUE(near(at(90, 83), kBg));
}

TEST_F(RenderTest, PivotScaleAndParentTransformPlaceChildren) {
  View* parent = add(nullptr, {200, 150}, {200, 100});
  parent->scale = {2, 2, 1};
  View* child = panel(parent, {0, 0}, {20, 10}, kBlue);
  child->pivot = {0, 0};
  child->anchor = {0, 0};  // the parent's bottom-left corner, at screen (0, 50)
  draw();
  EXPECT_TRUE(near(at(20, 60), kBlue));   // child spans x 0..40, y 50..70 after the scale
  EXPECT_TRUE(near(at(38, 68), kBlue));
  EXPECT_TRUE(near(at(45, 60), kBg));
  EXPECT_TRUE(near(at(20, 75), kBg));
}

TEST_F(RenderTest, LaterViewsDrawOnTopAndInactiveOnesNotAtAll) {
  View* a = panel(nullptr, {100, 150}, {120, 120}, kBlue);
  panel(a, {30, 0}, {60, 60}, kRed);                  // child over its parent
  panel(nullptr, {160, 150}, {60, 60}, kGreen);        // later root over that child
  View* hidden = panel(nullptr, {100, 150}, {300, 300}, Color::hex(0x000000));
  hidden->set_active(false);
  View* under_hidden = add(nullptr, {0, 0}, {10, 10});
  under_hidden->set_active(false);
  panel(under_hidden, {300, 50}, {40, 40}, Color::hex(0x000000));  // a child of an inactive view
  draw();
  EXPECT_TRUE(near(at(60, 150), kBlue));
  EXPECT_TRUE(near(at(125, 150), kRed));
  EXPECT_TRUE(near(at(150, 150), kGreen));
  EXPECT_TRUE(near(at(300, 50), kBg));
  View* bare = add(nullptr, {300, 250}, {60, 60});  // no facet: nothing of its own
  panel(bare, {0, 0}, {20, 20}, kRed);
  draw();
  EXPECT_TRUE(near(at(300, 250), kRed));
  EXPECT_TRUE(near(at(320, 270), kBg));
}

TEST_F(RenderTest, RoundedCornersBorderAlphaAndShadow) {
  panel(nullptr, {100, 150}, {120, 120}, kBlue, 30);  // x 40..160, y 90..210
  View* ring = panel(nullptr, {300, 150}, {120, 120}, kBlue);
  ring->image->border = kRed;
  ring->image->border_width = 8;
  panel(nullptr, {100, 40}, {60, 40}, Color{255, 0, 0, 128});
  View* shadowed = panel(nullptr, {300, 40}, {100, 30}, kGreen);
  shadowed->image->shadow = true;
  draw();
  EXPECT_TRUE(near(at(100, 150), kBlue));
  EXPECT_TRUE(near(at(42, 92), kBg)) << "corner not rounded";
  EXPECT_TRUE(near(at(42, 150), kBlue));
  EXPECT_TRUE(near(at(243, 150), kRed)) << "border";
  EXPECT_TRUE(near(at(300, 150), kBlue));
  EXPECT_TRUE(near(at(100, 40), Color{255, 124, 119, 255}, 4)) << ::testing::PrintToString(at(100, 40));
  const Color below = at(300, 20);
  EXPECT_LT(below.r + below.g + below.b, kBg.r + kBg.g + kBg.b - 6) << "no shadow under the panel";
}

TEST_F(RenderTest, ClipKeepsChildrenInsideAndIsRestoredAfterwards) {
  View* box = add(nullptr, {100, 150}, {100, 100});  // x 50..150, y 100..200
  box->clip = true;
  panel(box, {0, 0}, {300, 300}, kRed);
  View* inner = add(box, {50, 50}, {100, 100});      // x 100..200, y 150..250: only a quarter shows
  inner->clip = true;
  panel(inner, {0, 0}, {400, 400}, kBlue);
  View* scroller = add(nullptr, {300, 150}, {60, 60});
  scroller->scroll = ScrollFacet{};
  panel(scroller, {0, 0}, {200, 200}, kGreen);
  panel(nullptr, {200, 40}, {40, 40}, kRed);  // drawn after the clipped trees, outside them
  draw();
  EXPECT_TRUE(near(at(60, 110), kRed));
  EXPECT_TRUE(near(at(40, 150), kBg));
  EXPECT_TRUE(near(at(160, 150), kBg));
  EXPECT_TRUE(near(at(120, 170), kBlue));
  EXPECT_TRUE(near(at(170, 170), kBg)) << "nested clip not intersected with its parent's";
  EXPECT_TRUE(near(at(300, 150), kGreen));
  EXPECT_TRUE(near(at(300, 190), kBg)) << "scroll view does not clip";
  EXPECT_TRUE(near(at(200, 40), kRed)) << "clip left on";
}

struct FillCase {
  FillMethod method;
  bool picture;
};

class FillTest : public RenderTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, HalfFillCoversTheLeftOrBottomHalf) {
  View* v = panel(nullptr, {200, 150}, {200, 100}, kRed);  // x 100..300, y 100..200
  if (GetParam().picture) {
    Picture p{2, 2, std::vector<uint8_t>(16, 255)};  // white, tinted red by the view's colour
    v->image->pixels = std::make_shared<Picture>(p);
    v->image->preserve_aspect = false;
  }
  v->image->fill = 0.5f;
  v->image->fill_method = GetParam().method;
  draw();
  if (GetParam().method == FillMethod::horizontal) {
    EXPECT_TRUE(near(at(150, 150), kRed));
    EXPECT_TRUE(near(at(195, 150), kRed));
    EXPECT_TRUE(near(at(205, 150), kBg));
    EXPECT_TRUE(near(at(290, 150), kBg));
  } else {
    EXPECT_TRUE(near(at(200, 110), kRed));
    EXPECT_TRUE(near(at(200, 145), kRed));
    EXPECT_TRUE(near(at(200, 155), kBg));
    EXPECT_TRUE(near(at(200, 190), kBg));
  }
  v->image->fill = 0;
  draw();
  EXPECT_TRUE(near(at(110, 110), kBg));
}

INSTANTIATE_TEST_SUITE_P(Render, FillTest,
                         ::testing::Values(FillCase{FillMethod::horizontal, false}, FillCase{FillMethod::vertical, false},
                                           FillCase{FillMethod::horizontal, true}, FillCase{FillMethod::vertical, true}));

TEST_F(RenderTest, PackagedPictureIsTintedAndKeepsItsShape) {
  std::filesystem::create_directories(assets() / "ui");
  Picture wide{4, 2, std::vector<uint8_t>(32, 255)};  // white, twice as wide as high
  ASSERT_TRUE(save_png(assets() / "ui" / "wide.png", wide));
  View* v = panel(nullptr, {100, 150}, {100, 100}, kBlue);  // x 50..150, y 100..200
  v->image->picture = "ui/wide";
  View* stretched = panel(nullptr, {300, 150}, {100, 100}, kGreen);
  stretched->image->picture = "ui/wide.png";
  stretched->image->preserve_aspect = false;
  draw();
  EXPECT_TRUE(near(at(100, 150), kBlue));
  EXPECT_TRUE(near(at(100, 190), kBg)) << "aspect not kept";  // the picture is 50 high, centred
  EXPECT_TRUE(near(at(300, 190), kGreen));
  EXPECT_EQ(logged("missing picture"), 0);
}

TEST_F(RenderTest, PixelsAreShownWithTheFirstRowAtTheBottom) {
  auto p = std::make_shared<Picture>();
  p->width = 1, p->height = 2;
  p->rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // bottom red, top blue
  View* v = add(nullptr, {200, 150}, {100, 100});
  v->image = ImageFacet{};
  v->image->pixels = p;
  v->image->preserve_aspect = false;
  draw();
  EXPECT_GT(at(200, 110).r, 200);
  EXPECT_LT(at(200, 110).b, 60);
  EXPECT_GT(at(200, 190).b, 200);
  EXPECT_LT(at(200, 190).r, 60);
}

TEST_F(RenderTest, BadPicturesDrawThePlaceholderAndAreLoggedOnce) {
  std::ofstream(assets() / "broken.png") << "not a png at all";
  Picture red{1, 1, {255, 0, 0, 255}};
  ASSERT_TRUE(save_png(assets().parent_path() / "secret.png", red));  // exists, but outside the assets
  auto wrong_size = std::make_shared<Picture>();
  wrong_size->width = 100, wrong_size->height = 100;
  wrong_size->rgba.resize(12);

  const std::vector<std::string> names = {"ui/nothing_here", "broken", "../secret"};
  for (size_t k = 0; k < names.size() + 1; ++k) {
    View* v = add(nullptr, {50.f + 100.f * static_cast<float>(k), 150}, {80, 80});
    v->image = ImageFacet{};
    if (k < names.size()) v->image->picture = names[k];
    else v->image->pixels = wrong_size;
  }
  draw();
  draw();
  const Color grey = Color::hex(0xD9DBE1);
  for (int k = 0; k < 4; ++k) {
    const int cx = 50 + 100 * k;
    EXPECT_TRUE(near(at(cx + 20, 150), grey, 6)) << "case " << k << ": " << ::testing::PrintToString(at(cx + 20, 150));
    bool cross = false;  // the diagonals meet in the middle
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) cross = cross || near(at(cx + dx, 150 + dy), Color::hex(0x9A9DA8), 6);
    EXPECT_TRUE(cross) << "case " << k << ": no cross";
  }
  EXPECT_EQ(logged("render: missing picture ui/nothing_here"), 1);
  EXPECT_EQ(logged("render: missing picture broken"), 1);
  EXPECT_EQ(logged("render: missing picture ../secret"), 1);
  EXPECT_EQ(logged("render: unusable pixels"), 1);
}

TEST_F(RenderTest, EmojiIsDrawnCentredInColour) {
  if (FontPaths::debian().emoji.empty() || shell_->renderer().fonts().emoji_path().empty()) GTEST_SKIP() << "no emoji font";
  View* v = add(nullptr, {200, 150}, {200, 100});
  v->image = ImageFacet{};
  v->image->emoji = "\xF0\x9F\x98\x80";  // grinning face: yellow
  draw();
  const InkCount c = ink(140, 100, 260, 200);  // about square: the glyph keeps its aspect
  EXPECT_GT(c.inside, 3000);
  EXPECT_EQ(c.outside, 0);
  const Color mid = at(200, 175);  // forehead
  EXPECT_GT(mid.r, 200);
  EXPECT_GT(mid.g, 150);
  EXPECT_LT(mid.b, 120);
}

TEST_F(RenderTest, PressedDarkensAndNotInteractableDims) {
  View* normal = panel(nullptr, {70, 150}, {80, 80}, kGreen);
  normal->button = ButtonFacet{};
  View* pressed = panel(nullptr, {200, 150}, {80, 80}, kGreen);
  pressed->button = ButtonFacet{};
  pressed->button->pressed = true;
  panel(pressed, {0, 0}, {20, 20}, kBlue);  // its caption darkens with it
  View* off = panel(nullptr, {330, 150}, {80, 80}, kGreen);
  off->button = ButtonFacet{};
  off->button->interactable = false;
  draw();
  EXPECT_TRUE(near(at(70, 150), kGreen));
  EXPECT_LT(at(200 + 30, 150).g, kGreen.g - 20);
  EXPECT_LT(at(200, 150).b, kBlue.b - 20);
  const Color dim = at(330, 150);
  EXPECT_GT(dim.r, kGreen.r + 40) << "not blended towards the background";
}

TEST_F(RenderTest, RotatedPanelsAndPicturesTurnAboutTheirPivot) {
  View* bar = panel(nullptr, {100, 150}, {160, 20}, kRed, 4);
  bar->rotation = 90;
  View* pic = panel(nullptr, {300, 150}, {160, 20}, kBlue);
  pic->image->pixels = std::make_shared<Picture>(Picture{1, 1, {255, 255, 255, 255}});
  pic->image->preserve_aspect = false;
  pic->rotation = 90;
  draw();
  for (int x : {100, 300}) {
    EXPECT_FALSE(near(at(x, 210), kBg)) << x;
    EXPECT_FALSE(near(at(x, 90), kBg)) << x;
    EXPECT_TRUE(near(at(x + 50, 150), kBg)) << x;
  }
}

TEST_F(RenderTest, AnimatorEffectsMoveTheDrawingButNotTheView) {
  View* spin = panel(nullptr, {70, 150}, {100, 10}, kRed);
  spin->animator = AnimatorFacet{};
  spin->animator->effects["busy"] = "spin";
  spin->animator->set_integer("busy", 1);
  spin->animator->time = 0.25f;  // a quarter turn: the bar stands up
  View* pulse = panel(nullptr, {200, 150}, {100, 100}, kBlue);
  pulse->animator = AnimatorFacet{};
  pulse->animator->effects["go"] = "pulse";
  pulse->animator->set_integer("go", 1);
  pulse->animator->time = 0.5f;  // largest: 8 % bigger
  View* shake = panel(nullptr, {330, 150}, {100, 100}, kGreen);
  shake->animator = AnimatorFacet{};
  shake->animator->trigger_effects["wrong"] = "shake";
  shake->animator->set_trigger("wrong");
  shake->animator->trigger_time = 0.05f;
  draw();
  EXPECT_TRUE(near(at(70, 190), kRed));
  EXPECT_TRUE(near(at(110, 150), kBg));
  EXPECT_TRUE(near(at(252, 150), kBlue)) << "pulse did not grow";
  EXPECT_TRUE(near(at(383, 150), kGreen)) << "shake did not move";
  EXPECT_EQ(spin->rotation, 0);
  EXPECT_EQ(pulse->scale, (Vec3{1, 1, 1}));
  EXPECT_EQ(shake->position, (Vec2{330, 150}));

  spin->animator->set_integer("busy", 0);
  shake->animator->trigger_time = kTriggerEffectSeconds + 0.1f;  // played out
  draw();
  EXPECT_TRUE(near(at(110, 150), kRed));
  EXPECT_TRUE(near(at(383, 150), kBg));
}

TEST_F(RenderTest, EffectsCarryTheSubtreeAndGlowShowsAHalo) {
  View* parent = add(nullptr, {100, 150}, {100, 10});
  parent->animator = AnimatorFacet{};
  parent->animator->effects["busy"] = "spin";
  parent->animator->set_integer("busy", 1);
  parent->animator->time = 0.25f;
  panel(parent, {0, 0}, {100, 10}, kRed);
  View* glowing = panel(nullptr, {300, 150}, {80, 80}, kBlue);
  glowing->animator = AnimatorFacet{};
  glowing->animator->effects["hint"] = "glow";
  glowing->animator->set_integer("hint", 1);
  draw();
  EXPECT_TRUE(near(at(100, 190), kRed));
  const Color halo = at(300, 195);  // just above the box
  EXPECT_GT(halo.r, 240);
  EXPECT_LT(halo.b, kBg.b - 30) << ::testing::PrintToString(halo);
}

TEST_F(RenderTest, InputShowsPlaceholderCaretAndFocusBorder) {
  View* plain = add(nullptr, {200, 230}, {300, 60});
  plain->input = InputFacet{};
  plain->input->placeholder = "e-mail";
  View* focused = add(nullptr, {200, 100}, {300, 60});  // x 50..350, y 70..130
  focused->input = InputFacet{};
  focused->input->size = 32;
  focused->input->password = true;
  focused->input->text = "secret";
  focused->input->focused = true;
  draw();
  const Color brand = Color::hex(0x1F3A93);
  EXPECT_TRUE(near(at(200, 71), brand, 8)) << ::testing::PrintToString(at(200, 71));
  EXPECT_FALSE(near(at(200, 201), brand, 30));
  const InkCount placeholder = ink(60, 205, 340, 255);
  EXPECT_GT(placeholder.inside, 200);
  // Bullets then the caret, all left of the middle: six dots are narrow.
  bool caret = false;
  for (int x = 60; x < 200 && !caret; ++x) caret = near(at(x, 100), brand, 8) && near(at(x, 110), brand, 8);
  EXPECT_TRUE(caret);
}

TEST_F(RenderTest, OpenDropdownListIsDrawnOverEverything) {
  View* dd = add(nullptr, {100, 250}, {160, 40});
  dd->dropdown = DropdownFacet{};
  dd->dropdown->options = {"one", "two", "three"};
  dd->dropdown->item_height = 40;
  dd->dropdown->value = 1;
  panel(nullptr, {100, 150}, {260, 100}, kRed);  // a later view where the list opens: x -30..230, y 100..200
  draw();
  EXPECT_TRUE(near(at(60, 195), kRed));
  EXPECT_FALSE(ink(20, 230, 180, 270).inside == 0) << "the closed box shows its text";
  dd->dropdown->open = true;
  draw();
  EXPECT_TRUE(near(at(170, 215), Color::hex(0xFFFFFF))) << ::testing::PrintToString(at(170, 215));
  EXPECT_TRUE(near(at(170, 175), Color::hex(0xE8EEFB), 6)) << "current option not highlighted";
  EXPECT_TRUE(near(at(225, 150), kRed));  // beside the list
}

TEST_F(RenderTest, SavedPngMatchesTheSurface) {
  panel(nullptr, {10, 10}, {20, 20}, kRed);  // bottom-left corner
  draw();
  const std::string path = dir_.path() + "/frame.png";
  ASSERT_TRUE(shell_->save_png(path));
  auto p = load_picture_file(path);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, W);
  EXPECT_EQ(p->height, H);
  const uint8_t* bottom_left = &p->rgba[(5 * W + 5) * 4];  // rows from the bottom
  EXPECT_TRUE(near({bottom_left[0], bottom_left[1], bottom_left[2], 255}, kRed));
  EXPECT_FALSE(shell_->save_png(dir_.path() + "/no/such/folder/frame.png"));
}

TEST_F(RenderTest, AbsurdGeometryIsSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  View* huge = panel(nullptr, {200, 150}, {1e9f, 1e9f}, kBlue, 1e9f);
  huge->image->shadow = true;
  huge->image->border = kRed;
  huge->image->border_width = 1e8f;
  View* lost = panel(nullptr, {nan, nan}, {100, 100}, kRed, 10);
  lost->rotation = nan;
  label(lost, {0, 0}, {100, 100}, "nowhere", nan);
  View* giant_text = label(nullptr, {200, 150}, {1e7f, 1e7f}, "big", 1e9f);
  giant_text->rotation = 30;
  View* negative = panel(nullptr, {200, 150}, {-50, -50}, kRed);
  negative->image->fill = nan;
  panel(nullptr, {350, 250}, {20, 20}, kGreen);  // still drawn after all that
  draw();
  EXPECT_TRUE(near(at(350, 250), kGreen));
}

TEST(OffscreenShell, DrawsTheEnginesSceneEachFrame) {
  testing::TempDir dir;
  const std::string doc = dir.path() + "/one.json";
  std::ofstream(doc) << R"({ "scene": "one", "build_index": 0, "views": [ { "name": "Canvas", "canvas": true, "children": [
      { "name": "card", "size": [400, 400], "position": [0, 0], "image": { "color": "#E02020" } } ] } ] })";
  Registry registry;
  Engine engine(Services{}, registry, {{"one", 0, doc}}, {100, 100}, app_engine_config());
  OffscreenShell shell(300, 200, dir.path());
  shell.frame(engine, 0.016f);  // no scene yet: the background
  EXPECT_TRUE(near(shell.pixel(150, 100), kBg));
  shell.attach(engine);
  EXPECT_EQ(engine.screen_size(), (Vec2{300, 200}));
  ASSERT_TRUE(engine.open_now("one")) << engine.last_error();
  const long long before = shell.renderer().frames_rendered();
  shell.frame(engine, 0.016f);
  EXPECT_EQ(shell.renderer().frames_rendered(), before + 1) << "drawn twice or not at all";
  EXPECT_TRUE(near(shell.pixel(150, 100), kRed)) << ::testing::PrintToString(shell.pixel(150, 100));
  EXPECT_TRUE(near(shell.pixel(5, 100), kBg));
}

}  // namespace
}  // namespace quillo::render_test

namespace quillo::render_test {
namespace {

// A list that holds more than it shows carries a thumb at its right edge that follows the
// scroll position; a list that shows all it holds has none.
TEST_F(RenderTest, ListsThatHoldMoreShowAScrollThumb) {
  View* list = add(nullptr, {200, 150}, {200, 200});
  list->scroll = ScrollFacet{};
  View* content = add(list, {0, 0}, {200, 600});
  const auto strip = [&] { return ink(270, 50, 300, 250); };
  list->scroll->normalized.y = 1;
  draw();
  const InkCount at_top = strip();
  EXPECT_GT(at_top.inside, 0);
  EXPECT_EQ(at_top.outside, 0);
  list->scroll->normalized.y = 0;
  draw();
  const InkCount at_end = strip();
  EXPECT_GT(at_end.inside, 0);
  EXPECT_NE(at_top.min_y, at_end.min_y);
  content->size = {200, 150};
  draw();
  EXPECT_EQ(strip().inside, 0);
}

}  // namespace
}  // namespace quillo::render_test
