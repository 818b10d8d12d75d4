// The A4 page the teacher prints, as the build makes it beside the packaged picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ar/target_art.h"

namespace quillo {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a PDF name appears as a whole name ("/Page", not "/Pages"); npos when it does not.
size_t find_name(const std::string& pdf, const std::string& name, size_t from = 0) {
  for (size_t at = pdf.find(name, from); at != std::string::npos; at = pdf.find(name, at + 1)) {
    const size_t after = at + name.size();
    if (after >= pdf.size() || !std::isalnum(static_cast<unsigned char>(pdf[after]))) return at;
  }
  return std::string::npos;
}

// The number after a key, within the dictionary that starts at `from`.
double number_after(const std::string& pdf, const std::string& key, size_t from) {
  const size_t end = pdf.find(">>", from);
  const size_t at = find_name(pdf, key, from);
  if (at == std::string::npos || at > end) return -1;
  return std::strtod(pdf.c_str() + at + key.size(), nullptr);
}

// The printed page and the app's tracker are made by different builds (a desktop's, a phone's):
// the drawing must not depend on the compiler, as an argument order would make it.
TEST(TargetPage, IsDrawnTheSameByEveryCompiler) {
  const Picture p = make_target_picture(800, 600, 1234);
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const uint8_t b : p.rgba) h = (h ^ b) * 1099511628211ull;
  EXPECT_EQ(h, 2207583974376843775ull);
}

TEST(TargetPage, IsOneWellFormedA4PageHoldingThePicture) {
  const std::string pdf = read_all(std::string(QUILLO_BINARY_DIR) + "/assets/ar_target.pdf");
  ASSERT_GT(pdf.size(), 1000u) << "the build makes assets/ar_target.pdf";
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  const size_t eof = pdf.rfind("%%EOF");
  ASSERT_NE(eof, std::string::npos);
  EXPECT_GE(eof + 8, pdf.size()) << "ends as a complete file";

  // The cross-reference table the trailer points at is where it says.
  const size_t startxref = pdf.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  const size_t xref = std::strtoul(pdf.c_str() + startxref + 9, nullptr, 10);
  ASSERT_LT(xref, pdf.size());
  EXPECT_EQ(pdf.compare(xref, 4, "xref"), 0);

  size_t pages = 0, page = std::string::npos;
  for (size_t at = find_name(pdf, "/Type /Page"); at != std::string::npos; at = find_name(pdf, "/Type /Page", at + 1)) {
    ++pages;
    page = at;
  }
  EXPECT_EQ(pages, 1u) << "one page";
  const size_t tree = find_name(pdf, "/Type /Pages");
  ASSERT_NE(tree, std::string::npos);
  EXPECT_EQ(number_after(pdf, "/Count", tree), 1);
  // A4 is 210 × 297 mm: 595.28 × 841.89 points.
  ASSERT_NE(page, std::string::npos);
  const size_t box = pdf.find("/MediaBox", pdf.rfind("<<", page));
  ASSERT_NE(box, std::string::npos);
  double x0 = -1, y0 = -1, x1 = 0, y1 = 0;
  ASSERT_EQ(std::sscanf(pdf.c_str() + box, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 0);
  EXPECT_NEAR(x1, 595.28, 0.5);
  EXPECT_NEAR(y1, 841.89, 0.5);

  // The picture itself, whole, not a smaller copy.
  const size_t image = find_name(pdf, "/Subtype /Image");
  ASSERT_NE(image, std::string::npos);
  const size_t dict = pdf.rfind("<<", image);
  EXPECT_EQ(number_after(pdf, "/Width", dict), kTargetWidth);
  EXPECT_EQ(number_after(pdf, "/Height", dict), kTargetHeight);
}

}  // namespace
}  // namespace quillo
