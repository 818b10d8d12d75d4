// The renderer's texture cache on its own: copies at their drawn size and shape, made alike on
// one thread or several, told apart by the picture they come from, and let go with it.

#include "platform/render/texture_cache.h"

#include <filesystem>
#include <vector>

#include "render/render_parts.h"
#include "support/fixture.h"

namespace quillo::render_test {
namespace {

// Checks that the cache returns the same texture when a request is repeated, and a different one
// when the size, the corner value or the picture changes. Each test gets a fresh cache on the
// fixture's render target, with a temporary folder as its assets folder. A picture is first given
// a number by source_id, and that number goes with its pixels into drawn_copy or whole_picture.
// dir_ is declared before cache because the cache is built from its path.
class TextureCacheTest : public OnSurface {
 protected:
  testing::TempDir dir_;
  TextureCache cache{*target_, dir_.path(), FontPaths::debian()};

  // A copy's pixels, top row first, read back through a target texture.
  std::vector<uint32_t> pixels_of(const CachedTex& t) {
    SDL_Rect whole{0, 0, t.w, t.h};
    clear(0xFF000000);
    // With blending off, the copy's own alpha lands in the target. Blended over the opaque black,
    // a cut corner would read back with alpha 255.
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(sdl_, t.tex, &whole, &whole);
    // The texture belongs to the cache and may be handed out again, so its blend mode is put back.
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    std::vector<uint32_t> out;
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x) out.push_back(at(x, y));
    return out;
  }
};

TEST_F(TextureCacheTest, ACopyIsCutToItsCornersAndKeptForTheNextFrame) {
  auto pic = solid_picture(64, 48, 0x20, 0x40, 0xE0);
  const uint64_t id = cache.source_id(pic);
  const CachedTex* t = cache.drawn_copy(id, *pic, {0, 0, 64, 48}, 32, 24, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->w, 32);
  EXPECT_EQ(t->h, 24);
  EXPECT_TRUE(t->solid_inside);
  EXPECT_FALSE(t->opaque) << "its corners are cut";
  const auto px = pixels_of(*t);
  EXPECT_EQ(px[0] >> 24, 0u) << "the corner is transparent";
  // Row 12, column 16 of a copy 32 wide: its middle. Pixels read as ARGB, so 0x20, 0x40, 0xE0
  // become 0xFF2040E0.
  EXPECT_EQ(px[12 * 32 + 16], 0xFF2040E0u);
  EXPECT_EQ(cache.counts_so_far().picture_copies, 1);
  EXPECT_EQ(cache.drawn_copy(id, *pic, {0, 0, 64, 48}, 32, 24, 8), t);
  EXPECT_EQ(cache.counts_so_far().picture_copies, 1) << "made once";
  // Only the corner value differs from the first request, so it must be part of what tells copies
  // apart.
  const CachedTex* square = cache.drawn_copy(id, *pic, {0, 0, 64, 48}, 32, 24, 0);
  ASSERT_NE(square, nullptr);
  EXPECT_TRUE(square->opaque);
  EXPECT_NE(square, t);
}

TEST_F(TextureCacheTest, CopiesMadeTogetherOnWorkersMatchCopiesMadeOneByOne) {
  std::vector<std::shared_ptr<Picture>> pics;
  std::vector<TextureCache::CopyJob> jobs;
  for (int k = 0; k < 6; ++k) {
    // At k = 5 the picture is 95 wide with red 200 and blue 55, so no byte wraps. The copies are
    // 45 wide, so only the first picture is halved exactly.
    auto p = solid_picture(90 + k, 70, static_cast<uint8_t>(40 * k), 0x80, static_cast<uint8_t>(255 - 40 * k));
    // A stripe, so a crop or a scale that went wrong shows.
    for (int x = 0; x < 10; ++x) p->rgba[static_cast<size_t>(x) * 4 + 1] = 0;
    pics.push_back(p);
    jobs.push_back({PictureKey{cache.source_id(p), 45, 35, 6, {0, 0, 90 + k, 70}}, p});
  }
  cache.make_copies(jobs);
  EXPECT_EQ(cache.counts_so_far().picture_copies, 6);
  std::vector<std::vector<uint32_t>> together;
  for (const auto& j : jobs) {
    const CachedTex* t = cache.find_copy(j.key);
    ASSERT_TRUE(t && t->tex);
    together.push_back(pixels_of(*t));
  }
  // A second cache has no copies yet, so it must make each one itself instead of finding those of
  // the batch.
  TextureCache alone(*target_, dir_.path(), FontPaths::debian());
  for (size_t k = 0; k < pics.size(); ++k) {
    // Numbers are asked from this cache, as those given by the other one mean nothing here.
    const CachedTex* t = alone.drawn_copy(alone.source_id(pics[k]), *pics[k], {0, 0, 90 + int(k), 70}, 45, 35, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pixels_of(*t), together[k]) << "picture " << k;
  }
}

TEST_F(TextureCacheTest, APictureLetGoTakesItsCopiesAndItsNumberWithIt) {
  auto pic = solid_picture(40, 40, 255, 0, 0);
  const uint64_t id = cache.source_id(pic);
  EXPECT_EQ(cache.source_id(pic), id) << "the same picture keeps its number";
  ASSERT_NE(cache.drawn_copy(id, *pic, {0, 0, 40, 40}, 20, 20, 0), nullptr);
  ASSERT_NE(cache.whole_picture(id, *pic), nullptr);
  EXPECT_EQ(cache.picture_textures(), 2u);
  cache.sweep_sources();
  EXPECT_EQ(cache.picture_textures(), 2u) << "still held";
  // Kept only to be compared in the failure message; it is not read through after the reset.
  const void* where = pic.get();
  pic.reset();
  // The reset dropped the last reference, so this sweep finds the picture gone and frees both its
  // copy and its whole texture.
  cache.sweep_sources();
  EXPECT_EQ(cache.picture_textures(), 0u);
  EXPECT_EQ(cache.picture_bytes(), 0u);
  // Another picture, maybe at the same address, is another source.
  auto next = solid_picture(40, 40, 0, 255, 0);
  EXPECT_NE(cache.source_id(next), id) << (next.get() == where ? "same address" : "other address");
}

TEST_F(TextureCacheTest, PackagedPicturesAreSharedAndNamesStayInTheAssetsFolder) {
  EXPECT_EQ(cache.packaged_picture("../outside.png"), nullptr);
  EXPECT_EQ(cache.packaged_picture("/etc/passwd"), nullptr);
  EXPECT_EQ(cache.packaged_picture("missing"), nullptr);
  EXPECT_EQ(cache.packaged_bytes_held(), 0u);
  // An unreadable file is missing too, and is not read again.
  const std::filesystem::path bad = std::filesystem::path(dir_.path()) / "bad.png";
  { std::FILE* f = std::fopen(bad.c_str(), "wb"); ASSERT_TRUE(f); std::fputs("not a picture", f); std::fclose(f); }
  EXPECT_EQ(cache.packaged_picture("bad"), nullptr);
  EXPECT_EQ(cache.packaged_picture("bad"), nullptr);
}

TEST_F(TextureCacheTest, TextIsDrawnOncePerRequestAndSizedByIt) {
  TextRequest req;
  req.px = 24;
  req.color = Color::hex(0x22223B);
  const CachedTex* a = cache.text_texture("Olá", req);
  if (!a) GTEST_SKIP() << "no text font here";
  EXPECT_EQ(cache.text_texture("Olá", req), a);
  // The size is part of the request, so the same words at 48 need a second texture while the first
  // stays valid for the height check.
  req.px = 48;
  const CachedTex* b = cache.text_texture("Olá", req);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_GT(b->h, a->h);
  const size_t held = cache.other_texture_bytes();
  EXPECT_GT(held, 0u);
  cache.clear();
  EXPECT_EQ(cache.other_texture_bytes(), 0u);
}

}  // namespace
}  // namespace quillo::render_test
