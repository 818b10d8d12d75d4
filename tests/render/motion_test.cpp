// Motion drawn over the layout: press feedback, tweens, confetti, toasts and the interface's
// sounds. What the screens and scripts read (positions, sizes, scales) never moves; a screen
// whose motion has ended paints nothing again.

#include <nlohmann/json.hpp>

#include "platform/facets/motion.h"
#include "platform/facets/particles.h"
#include "platform/layout/doc_read.h"
#include "platform/scene/facet.h"
#include "platform/scene/feedback.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "render/render_fixture.h"

namespace quillo {
namespace {

using render_test::RenderTest;

class Motion : public RenderTest {
 protected:
  View* button(Vec2 centre, Vec2 size) {
    View* v = add(nullptr, centre, size);
    v->image = ImageFacet{};
    v->image->color = render_test::kRed;
    v->button = ButtonFacet{};
    return v;
  }
  void advance(float seconds) {
    const FacetTable& facets = facet_table();
    for (float t = 0; t < seconds - 1e-4f; t += 1.f / 60.f)
      for (const auto& root : scene_.roots())
        for_each_view(*root, [&](View& v) {
          for (const FacetKind* k : facets.on(v)) k->advance(v, engine_, 1.f / 60.f);
        });
  }
  Picture shot() {
    draw();
    return *shell_->read_picture();
  }
  const FacetKind& kind() { return *facet_table().find("motion"); }
};

TEST_F(Motion, APressShrinksTheViewAndReleaseSpringsItBackWithoutMovingItsLayout) {
  View* b = button({200, 150}, {200, 100});
  const Picture still = shot();
  const Vec2 laid_out = b->screen_position();
  const auto wide = ink(0, 0, W, H);
  kind().press(*b);
  draw();
  const auto pressed = ink(0, 0, W, H);
  EXPECT_LT(pressed.max_x - pressed.min_x, wide.max_x - wide.min_x - 8) << "shrunk to 0.94 in the frame of the touch";
  EXPECT_EQ(b->scale.x, 1.f);
  EXPECT_EQ(b->screen_position().x, laid_out.x);
  EXPECT_EQ(b->screen_position().y, laid_out.y);
  kind().unpress(*b);
  EXPECT_NE(shot().rgba, still.rgba) << "the spring back shows in the frame after the release";
  advance(1.f / 60.f);
  EXPECT_NE(shot().rgba, still.rgba);
  advance(kSpringSeconds + 0.1f);
  EXPECT_EQ(shot().rgba, still.rgba) << "back to its layout exactly";
  EXPECT_FALSE(b->motion->moving());
  // At rest, the engine's frames paint nothing.
  shell_->renderer().render(scene_);
  const long long drawn = shell_->renderer().stats().frames_drawn;
  advance(0.2f);
  shell_->renderer().render(scene_);
  EXPECT_EQ(shell_->renderer().stats().frames_drawn, drawn);
}

TEST_F(Motion, AViewFillingTheScreenIsWashedNotShrunk) {
  View* b = button({200, 150}, {float(W), float(H)});
  const Color before = (draw(), at(5, 5));
  kind().press(*b);
  draw();
  EXPECT_FALSE(render_test::near(at(5, 5), before, 3)) << "darker under the finger, corner still covered";
  EXPECT_EQ(motion_pose(*b).scale, 1.f);
}

TEST_F(Motion, ViewsWithoutPressFeedbackStayStill) {
  View* b = button({200, 150}, {200, 100});
  b->motion = MotionFacet{};
  b->motion->press_feedback = false;
  const Picture still = shot();
  kind().press(*b);
  kind().unpress(*b);
  EXPECT_EQ(shot().rgba, still.rgba);
}

TEST(Tween, EasesRunFromTheirStartToTheirEndAndLoopsComeBack) {
  for (Ease e : {Ease::linear, Ease::out, Ease::in_out, Ease::back, Ease::elastic}) {
    Tween t;
    t.from.scale = 0.5f;
    t.to.scale = 2.f;
    t.seconds = 0.4f;
    t.ease = e;
    EXPECT_FLOAT_EQ(t.pose().scale, 0.5f);
    t.time = 0.2f;
    const float mid = t.pose().scale;
    EXPECT_GT(mid, 0.5f);
    bool done = false;
    t.time = 0.5f;
    EXPECT_FLOAT_EQ(t.pose(&done).scale, 2.f) << "a one-shot holds its end";
    EXPECT_TRUE(done);
    t.yoyo = t.loop = true;
    t.time = 0.8f;  // there and back: at the start again
    EXPECT_NEAR(t.pose(&done).scale, 0.5f, 1e-3);
    EXPECT_FALSE(done);
  }
  Tween fade;
  fade.from.alpha = 0;
  fade.ease = Ease::back;  // overshoots: alpha stays in range
  fade.time = 0.2f;
  EXPECT_LE(fade.pose().alpha, 1.f);
}

TEST_F(Motion, DocumentTweensPlayOnTheirCueAndBadOnesSayWhy) {
  View* v = add(nullptr, {200, 150}, {100, 100});
  v->image = ImageFacet{};
  v->set_active(false);
  kind().parse(*v, nlohmann::json::parse(R"({"tweens": [{"on": "shown", "scale": [0.5, 1], "alpha": [0, 1], "seconds": 0.3, "ease": "back"}]})"), "$.motion");
  advance(0.1f);
  EXPECT_TRUE(motion_pose(*v).identity()) << "not shown yet";
  v->set_active(true);
  advance(1.f / 60.f);
  EXPECT_LT(motion_pose(*v).scale, 1.f);
  advance(0.4f);
  EXPECT_TRUE(motion_pose(*v).identity());
  EXPECT_EQ(v->size.x, 100.f);

  const std::pair<const char*, const char*> bad[] = {
      {R"({"tweens": [{"ease": "bouncy"}]})", "$.motion.tweens[0].ease: expected an ease"},
      {R"({"tweens": [{"on": "later"}]})", "$.motion.tweens[0].on: expected a cue"},
      {R"({"tweens": [{"scale": [1]}]})", "$.motion.tweens[0].scale: expected [from, to]"},
      {R"({"tweens": [{"seconds": 0}]})", "$.motion.tweens[0].seconds"},
      {R"({"speed": 2})", "$.motion"},
  };
  for (const auto& [doc, says] : bad) {
    try {
      kind().parse(*v, nlohmann::json::parse(doc), "$.motion");
      ADD_FAILURE() << doc << " was read";
    } catch (const doc::LayoutError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

TEST_F(Motion, ConfettiIsTheSameForTheSameSeedAndDrawsOverPanels) {
  ParticlesFacet p;
  p.count = 300;
  p.playing = true;
  p.time = 0.3f;
  p.seed = 7;
  const ParticleFrame a = particle_frame(p, {1080, 1920}), b = particle_frame(p, {1080, 1920});
  EXPECT_EQ(a.pieces, 300);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t k = 0; k < a.vertices.size(); ++k) EXPECT_EQ(a.vertices[k].position.x, b.vertices[k].position.x);
  p.seed = 8;
  EXPECT_NE(particle_frame(p, {1080, 1920}).vertices[0].position.x, a.vertices[0].position.x);
  p.time = p.seconds;
  EXPECT_EQ(particle_frame(p, {1080, 1920}).pieces, 0) << "gone when the burst ends";

  View* panel = button({200, 150}, {float(W), float(H)});
  const Picture plain = shot();
  burst(*panel, ParticlesFacet::Kind::confetti, 7, {0.5f, 0.5f});
  advance(0.1f);
  EXPECT_NE(shot().rgba, plain.rgba) << "drawn over the panel";
  advance(kMaxBurstSeconds);
  EXPECT_EQ(shot().rgba, plain.rgba);
}

// Each piece is its own part of the screen: a frame paints only where pieces were and are, and
// what it leaves is what a whole frame would show.
TEST_F(Motion, ConfettiFramesPaintedInPartsMatchAWholeFrame) {
  panel(nullptr, {200, 150}, {float(W), float(H)}, render_test::kRed);
  View* host = panel(nullptr, {200, 150}, {120, 80}, render_test::kBlue, 16);
  host->particles = ParticlesFacet{};
  host->particles->count = 60;
  burst(*host, ParticlesFacet::Kind::confetti, 7, {0.5f, 0.5f});
  shell_->renderer().render(scene_);
  for (int frame = 0; frame < 40; ++frame) {
    advance(1.f / 60.f);
    shell_->renderer().render(scene_);
    ASSERT_LT(shell_->renderer().stats().last_drawn_fraction, 0.6) << "frame " << frame << ": painted in parts";
    const Picture step = *shell_->read_picture();
    EXPECT_EQ(step.rgba, shot().rgba) << "frame " << frame;
  }
}

TEST_F(Motion, AFlyStartsAtTheScreenPointAndEndsInTheViewsOwnPlace) {
  View* stamp = panel(nullptr, {300, 200}, {40, 40}, render_test::kBlue);
  const Vec2 laid_out = stamp->position;
  play_fly(*stamp, {100, 80});
  draw();
  EXPECT_TRUE(render_test::near(at(100, 80), render_test::kBlue)) << "drawn where it flies from";
  EXPECT_FALSE(render_test::near(at(300, 200), render_test::kBlue));
  advance(0.3f);
  const Vec2 mid = stamp->local_to_screen().apply(motion_pose(*stamp).offset);
  EXPECT_GT(mid.x, 200) << "eased: more than half the way at half the time";
  EXPECT_LT(mid.x, 300);
  advance(0.35f);
  EXPECT_TRUE(motion_pose(*stamp).identity()) << "home, and still";
  draw();
  EXPECT_TRUE(render_test::near(at(300, 200), render_test::kBlue));
  EXPECT_FALSE(render_test::near(at(100, 80), render_test::kBlue));
  EXPECT_EQ(stamp->position.x, laid_out.x) << "the layout never moved";
  EXPECT_EQ(stamp->position.y, laid_out.y);
}

TEST_F(Motion, AScreenOpenedByAnotherFadesTheOldFrameOutOverItButShotsShowItAsItIs) {
  panel(nullptr, {200, 150}, {float(W), float(H)}, render_test::kRed);
  shell_->renderer().render(scene_);  // the engine's frame of the first screen
  Scene next(engine_, "next", 1);
  auto blue = std::make_unique<View>("blue");
  blue->size = {float(W), float(H)};
  blue->position = {200, 150};
  blue->image = ImageFacet{};
  blue->image->color = render_test::kBlue;
  next.add_root(std::move(blue));
  shell_->renderer().render(next);
  const Color opening = at(200, 150);
  EXPECT_GT(opening.r, 100) << "the old frame lies over the new one";
  EXPECT_GT(opening.b, 60) << "and the new one already shows through";
  shell_->render(next);
  EXPECT_TRUE(render_test::near(at(200, 150), render_test::kBlue)) << "a shot is exact";
  engine_.frame(0.2f);  // past the fade
  shell_->renderer().render(next);
  EXPECT_TRUE(render_test::near(at(200, 150), render_test::kBlue));
  EXPECT_TRUE(render_test::near(at(5, 5), render_test::kBlue)) << "painted whole once the fade ends";
}

// A fading toast still reads: its words stand out of its box about as much as the box, fading
// as one layer, would let them (measured on the screen's light ground).
TEST_F(Motion, AFadingToastKeepsItsWordsReadable) {
  View* v = add(nullptr, {W / 2.f, H / 2.f}, {float(W), float(H)});
  v->toast = ToastFacet{};
  v->toast->text = "Foto salva · Photo saved";
  v->toast->time = 1.0f;
  draw();
  const auto shown = ink(0, 0, W, H);  // the box and its shadow
  // Well inside the box: its darkest grey and the words' brightest, in green.
  auto contrast = [&](float time) {
    v->toast->time = time;
    draw();
    int box = 255, words = 0;
    for (int y = shown.min_y + 40; y < shown.max_y - 40; ++y)
      for (int x = shown.min_x + 40; x < shown.max_x - 40; ++x) {
        const int g = at(x, y).g;
        box = std::min(box, g);
        words = std::max(words, g);
      }
    return words - box;
  };
  const int whole = contrast(1.0f);
  ASSERT_GT(whole, 150) << "white words on a dark box";
  for (const float alpha : {0.6f, 0.3f}) {
    const int fading = contrast(v->toast->seconds - 0.4f * alpha);
    EXPECT_GE(fading, 0.7f * alpha * whole) << "at alpha " << alpha;
  }
}

TEST(UiSounds, PlayUnlessTheSettingTurnsThemOff) {
  Registry registry;
  Settings settings;
  RecordingSound sound;
  Services services;
  services.settings = &settings;
  services.sound = &sound;
  Engine engine(services, registry, {}, {400, 300});
  play_ui_sound(engine, UiSound::stamp);
  ASSERT_EQ(sound.take_played(), std::vector<std::string>{"sounds/ui_stamp"}) << "on by default";
  for (const char* off : {"false", "0", "off"}) {
    settings.set("ui_sounds", off);
    play_ui_sound(engine, UiSound::tap);
    EXPECT_TRUE(sound.take_played().empty()) << off;
  }
  settings.set("ui_sounds", "true");
  play_ui_sound(engine, UiSound::try_again);
  EXPECT_EQ(sound.take_played(), std::vector<std::string>{"sounds/ui_try_again"});
}

}  // namespace
}  // namespace quillo
