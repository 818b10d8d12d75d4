// The A4 page the teacher prints, as the build makes it beside the packaged picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/ar/target_art.h"

namespace quillo {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t count(const std::string& text, const std::regex& re) {
  return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(TargetPage, IsOneWellFormedA4PageHoldingThePicture) {
  const std::string pdf = read_all(std::string(QUILLO_BINARY_DIR) + "/assets/ar_target.pdf");
  ASSERT_GT(pdf.size(), 1000u) << "the build makes assets/ar_target.pdf";
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos) << "ends as a complete file";

  // The cross-reference table the trailer points at is where it says.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(startxref\s+(\d+)\s+%%EOF\s*$)")));
  const size_t xref = std::stoul(m[1]);
  ASSERT_LT(xref, pdf.size());
  EXPECT_EQ(pdf.compare(xref, 4, "xref"), 0);

  EXPECT_EQ(count(pdf, std::regex(R"(/Type\s*/Page\b)")), 1u) << "one page";
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Type\s*/Pages\b[^>]*/Count\s+1\b)")));
  // A4 is 210 × 297 mm: 595.28 × 841.89 points.
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])")));
  EXPECT_NEAR(std::stod(m[1]), 595.28, 0.5);
  EXPECT_NEAR(std::stod(m[2]), 841.89, 0.5);

  // The picture itself, whole, not a smaller copy.
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/Subtype\s*/Image\b[^>]*)")));
  const std::string image = m[0];
  EXPECT_NE(image.find("/Width " + std::to_string(kTargetWidth)), std::string::npos) << image;
  EXPECT_NE(image.find("/Height " + std::to_string(kTargetHeight)), std::string::npos) << image;
}

}  // namespace
}  // namespace quillo
