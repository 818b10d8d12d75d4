// Painting only what changed, pictures at their drawn size, opaque pictures hiding what lies
// under them, and live pictures: each checked against what a whole repaint shows.

#include <SDL.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"
#include "render/render_fixture.h"

namespace quillo::render_test {
namespace {

std::shared_ptr<Picture> solid(int w, int h, Color c) {
  auto p = std::make_shared<Picture>();
  p->width = w, p->height = h;
  p->rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < p->rgba.size(); i += 4) p->rgba[i] = c.r, p->rgba[i + 1] = c.g, p->rgba[i + 2] = c.b, p->rgba[i + 3] = c.a;
  return p;
}

// Left half one colour, right half another: shows how a picture was scaled and cropped.
std::shared_ptr<Picture> halves(int w, int h, Color left, Color right) {
  auto p = solid(w, h, left);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) {
      uint8_t* px = &p->rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      px[0] = right.r, px[1] = right.g, px[2] = right.b;
    }
  return p;
}

class Changes : public RenderTest {
 protected:
  SdlRenderer& renderer() { return shell_->renderer(); }
  // The engine's kind of frame: only what changed is painted.
  bool step() {
    renderer().render(scene_);
    return renderer().last_drew();
  }
  std::vector<uint32_t> pixels() {
    SDL_Surface* s = shell_->surface();
    std::vector<uint32_t> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) std::memcpy(&out[static_cast<size_t>(y) * W], static_cast<uint8_t*>(s->pixels) + y * s->pitch, W * 4);
    return out;
  }
  // What the surface holds after painting only the changes, against a whole repaint.
  void expect_same_as_whole(const std::string& what) {
    const auto partial = pixels();
    draw();
    const auto whole = pixels();
    int differ = 0, first = -1;
    for (size_t i = 0; i < whole.size(); ++i)
      if (partial[i] != whole[i]) differ++, first = first < 0 ? static_cast<int>(i) : first;
    EXPECT_EQ(differ, 0) << what << ": first at x " << first % W << ", y from the top " << first / W;
  }
};

TEST_F(Changes, PaintingOnlyWhatChangedMatchesAWholeRepaint) {
  View* back = panel(nullptr, {200, 150}, {380, 280}, Color::hex(0xF0E0D0), 20);
  View* card = panel(back, {-100, 40}, {120, 90}, kBlue, 16);
  card->image->shadow = true;
  View* caption = label(card, {0, -70}, {200, 40}, "Palavra", 28);
  caption->text->fit = false;  // may spill out of its box
  View* photo = add(back, {80, 20}, {100, 100});
  photo->image = ImageFacet{};
  photo->image->pixels = halves(64, 64, kRed, kGreen);
  photo->image->circle = true;
  View* over = panel(back, {60, 0}, {80, 80}, Color{32, 64, 224, 140});  // translucent, over the photo
  View* box = add(back, {0, -90}, {300, 60});
  box->clip = true;
  View* inside = panel(box, {0, 0}, {400, 30}, kGreen);
  View* pulsing = panel(nullptr, {340, 60}, {50, 50}, kRed, 10);
  pulsing->animator = AnimatorFacet{};
  pulsing->animator->effects["on"] = "pulse";
  auto live = std::make_shared<LivePicture>(8, 8);
  live->write(solid(8, 8, kGreen)->rgba);
  View* video = add(nullptr, {60, 250}, {80, 60});
  video->image = ImageFacet{};
  video->image->live = live;
  video->image->preserve_aspect = false;
  draw();
  EXPECT_FALSE(step()) << "nothing changed, yet something was painted";

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"a card moves", [&] { card->position.x += 37; }},
      {"a caption changes its text", [&] { caption->text->text = "Uma palavra bem mais longa"; }},
      {"a photo is shown in another place", [&] { photo->position.y -= 30; }},
      {"a translucent panel is hidden", [&] { over->set_active(false); }},
      {"a clipped child moves", [&] { inside->position.x += 60; }},
      {"a clip container moves", [&] { box->position.y += 25; }},
      {"an effect turns on", [&] { pulsing->animator->set_integer("on", 1), pulsing->animator->time = 0.25f; }},
      {"an effect moves on", [&] { pulsing->animator->time += 0.2f; }},
      {"a live picture gets a frame", [&] { live->write(solid(8, 8, kRed)->rgba); }},
      {"a view is added under others", [&] { back->add_child(std::make_unique<View>("empty"), 0); }},
      {"a tint changes", [&] { card->image->color = kGreen; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    EXPECT_TRUE(step()) << "the change was not painted";
    expect_same_as_whole(c.what);
    EXPECT_FALSE(step()) << "painted again though nothing changed";
  }
  pulsing->animator->time += 0.2f;
  EXPECT_TRUE(step());
  EXPECT_LT(renderer().stats().last_drawn_fraction, 0.2) << "a small change painted much of the screen";
}

TEST_F(Changes, ShotsAndInvalidationPaintEverything) {
  panel(nullptr, {200, 150}, {100, 100}, kRed);
  draw();
  // Someone else drew on the surface: a whole repaint puts the frame back.
  SDL_FillRect(shell_->surface(), nullptr, 0xFF000000u);
  EXPECT_FALSE(step());
  renderer().invalidate();
  EXPECT_TRUE(step());
  EXPECT_TRUE(near(at(200, 150), kRed));
  EXPECT_TRUE(near(at(20, 20), kBg));
  EXPECT_DOUBLE_EQ(renderer().stats().last_drawn_fraction, 1.0);
}

TEST_F(Changes, PicturesAreKeptAtTheSizeTheyAreDrawnUnderABudget) {
  auto big = halves(1148, 1148, kRed, kGreen);
  View* a = add(nullptr, {100, 150}, {60, 60});
  a->image = ImageFacet{};
  a->image->pixels = big;
  draw();
  EXPECT_EQ(renderer().stats().picture_bytes, 60u * 60u * 4u) << "more than the drawn size is kept";
  EXPECT_TRUE(near(at(80, 150), kRed, 8));
  EXPECT_TRUE(near(at(120, 150), kGreen, 8));
  draw();
  EXPECT_EQ(renderer().stats().picture_copies, 1) << "the copy is made again every frame";

  // Three pictures over a budget of two: the least recently drawn goes.
  renderer().set_picture_budget(2 * 60 * 60 * 4);
  View* b = add(nullptr, {200, 150}, {60, 60});
  b->image = ImageFacet{};
  b->image->pixels = solid(300, 300, kBlue);
  View* c = add(nullptr, {300, 150}, {60, 60});
  c->image = ImageFacet{};
  c->image->pixels = solid(300, 300, kGreen);
  draw();
  EXPECT_LE(renderer().stats().picture_bytes, 2u * 60u * 60u * 4u);
  EXPECT_TRUE(near(at(200, 150), kBlue, 8));
  EXPECT_TRUE(near(at(300, 150), kGreen, 8));

  // A picture nobody holds any more takes its copies with it.
  renderer().set_picture_budget(192u << 20);
  a->image->pixels.reset();
  b->image->pixels.reset();
  c->image->pixels.reset();
  big.reset();
  draw();
  EXPECT_EQ(renderer().stats().picture_bytes, 0u);
}

TEST_F(Changes, PackagedPictureIsDecodedOnceForEveryViewShowingIt) {
  ASSERT_TRUE(save_png(assets() / "star.png", *halves(40, 20, kRed, kGreen)));
  for (int k = 0; k < 3; ++k) {
    View* v = add(nullptr, {70.f + 120.f * static_cast<float>(k), 150}, {40.f + 30.f * static_cast<float>(k), 100});
    v->image = ImageFacet{};
    v->image->picture = "star";
  }
  draw();
  draw();
  EXPECT_EQ(renderer().stats().packaged_bytes, 40u * 20u * 4u);
  EXPECT_EQ(renderer().stats().picture_copies, 3) << "one copy for each size it is shown at";
  EXPECT_TRUE(near(at(60, 150), kRed, 8));
  EXPECT_TRUE(near(at(80, 150), kGreen, 8));
}

TEST_F(Changes, RoundAndCircularPicturesCutTheirCornersAndShowWhatIsUnder) {
  panel(nullptr, {200, 150}, {300, 200}, kBlue);
  View* circle = add(nullptr, {120, 150}, {100, 100});  // x 70..170, y 100..200
  circle->image = ImageFacet{};
  circle->image->pixels = solid(400, 200, kRed);
  circle->image->circle = true;
  View* rounded = add(nullptr, {280, 150}, {100, 100});
  rounded->image = ImageFacet{};
  rounded->image->pixels = solid(100, 100, kGreen);
  rounded->image->radius = 30;
  View* faint = add(nullptr, {280, 60}, {60, 40});  // translucent over the blue panel's edge
  faint->image = ImageFacet{};
  faint->image->pixels = solid(10, 10, kGreen);
  faint->image->color = Color{255, 255, 255, 128};
  faint->image->preserve_aspect = false;
  draw();
  EXPECT_TRUE(near(at(120, 150), kRed));
  EXPECT_TRUE(near(at(72, 102), kBlue)) << "the circle's corner hides the panel";
  EXPECT_TRUE(near(at(120, 102), kRed)) << "a wide picture is cropped to the circle, not squeezed";
  EXPECT_TRUE(near(at(280, 150), kGreen));
  EXPECT_TRUE(near(at(232, 102), kBlue)) << "the rounded corner hides the panel";
  EXPECT_TRUE(near(at(232, 150), kGreen));
  const Color mix = at(280, 60);
  EXPECT_GT(mix.b, 60) << "a translucent picture hides what is under it";
  EXPECT_GT(mix.g, 60);
  draw();
  EXPECT_EQ(renderer().stats().picture_copies, 3) << "round copies made again every frame";
}

// Opaque photos hide what lies under them and are drawn only where they show: what shows must
// still be each photo where it is on top, and what lies under round corners and translucent ones.
TEST_F(Changes, APileOfPhotosShowsEachWhereItIsOnTop) {
  auto photo_at = [&](Vec2 centre, Color c) {
    View* v = add(nullptr, centre, {100, 100});
    v->image = ImageFacet{};
    v->image->pixels = solid(50, 50, c);
    return v;
  };
  photo_at({100, 150}, kRed);                     // x 50..150, y 100..200
  View* mid = photo_at({140, 180}, kGreen);       // x 90..190, y 130..230, round corners
  mid->image->radius = 30;
  View* faint = photo_at({200, 150}, kBlue);      // x 150..250, translucent
  faint->image->color = Color{255, 255, 255, 100};
  View* tinted = photo_at({300, 150}, Color::hex(0xFFFFFF));
  tinted->image->color = kGreen;                  // an opaque tint still hides what is under
  photo_at({320, 150}, kRed)->set_active(false);  // hidden: hides nothing
  draw();
  EXPECT_TRUE(near(at(60, 110), kRed));
  EXPECT_TRUE(near(at(140, 180), kGreen));
  EXPECT_TRUE(near(at(92, 132), kRed)) << "under the round corner";
  const Color over = at(180, 140);  // the translucent photo over the round one
  EXPECT_GT(over.g, 100) << "the photo under a translucent one is hidden";
  EXPECT_GT(over.b, 60);
  const Color blend = at(180, 140 - 30);  // the translucent one over the background
  EXPECT_FALSE(near(blend, kBlue)) << "drawn as if opaque";
  EXPECT_TRUE(near(at(300, 150), kGreen));
  EXPECT_TRUE(near(at(20, 20), kBg));
  EXPECT_TRUE(near(at(92, 228), kBg)) << "the round corner over the background";
}

TEST_F(Changes, LivePictureUpdatesOneTextureInPlace) {
  auto live = std::make_shared<LivePicture>(64, 32);
  View* v = add(nullptr, {200, 150}, {128, 64});
  v->image = ImageFacet{};
  v->image->live = live;
  const auto red = solid(64, 32, kRed)->rgba, green = solid(64, 32, kGreen)->rgba;
  live->write(red);
  draw();
  EXPECT_TRUE(near(at(200, 150), kRed));
  const size_t bytes = renderer().stats().texture_bytes;
  const long long uploads = renderer().stats().live_uploads;
  for (int k = 0; k < 50; ++k) {
    live->write(k % 2 ? red : green);
    step();
  }
  EXPECT_TRUE(near(at(200, 150), kRed));
  EXPECT_EQ(renderer().stats().texture_bytes, bytes) << "texture memory grows with the frames";
  EXPECT_EQ(renderer().stats().live_uploads - uploads, 50);
  step();
  EXPECT_EQ(renderer().stats().live_uploads - uploads, 50) << "uploaded though the version did not move";

  // A frame handed over by another thread shows from the next frame on.
  std::thread producer([&] {
    auto frame = live->recycle();
    frame = green;
    EXPECT_TRUE(live->post(std::move(frame)));
  });
  producer.join();
  EXPECT_TRUE(step());
  EXPECT_TRUE(near(at(200, 150), kGreen));
}

}  // namespace
}  // namespace quillo::render_test

namespace quillo::render_test {
namespace {

// A panel that opens shapes its texts in the frames before, not all in the frame that shows it;
// nothing of it is painted while it is hidden.
TEST_F(Changes, AHiddenPanelsTextsAreMadeInTheFramesBeforeItShows) {
  View* spinner = panel(nullptr, {60, 60}, {40, 40}, kRed);
  View* card = panel(nullptr, {240, 150}, {300, 200}, kBlue);
  View* a = label(card, {0, 40}, {280, 60}, "", 28);
  View* b = label(card, {0, -40}, {280, 60}, "", 28);
  card->set_active(false);
  step();
  const auto before = pixels();
  const size_t cold = renderer().stats().texture_bytes;
  a->text->text = "Escolha uma opção · Pick one";
  b->text->text = "Cidade · City";
  // Something else on screen changes, so frames are painted, with time to spare.
  for (int k = 0; k < 3; ++k) {
    spinner->image->color = k % 2 ? kRed : kGreen;
    step();
  }
  const size_t warmed = renderer().stats().texture_bytes;
  EXPECT_GT(warmed, cold) << "the hidden card's texts were not made";
  spinner->image->color = kRed;
  step();
  EXPECT_EQ(pixels(), before) << "a hidden card painted something";
  expect_same_as_whole("with the card hidden");

  card->set_active(true);
  step();
  EXPECT_EQ(renderer().stats().texture_bytes, warmed) << "the card's texts were made again when it showed";
  expect_same_as_whole("with the card shown");
}

}  // namespace
}  // namespace quillo::render_test
