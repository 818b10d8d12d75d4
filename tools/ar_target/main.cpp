// Makes the printed picture of the AR activities: quillo-ar-target OUT.png [PAGE.pdf|PAGE.png]
// OUT.png is the picture the tracker looks for; the page is the A4 sheet a teacher prints, with
// the picture at a fixed size and a few lines on how to use it (as a PNG: the same page at
// 100 dpi, to look at).
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "platform/ar/target_art.h"
#include "platform/render/text_layout.h"
#include "platform/text/utf8.h"

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageW = 210 * kPointsPerMm, kPageH = 297 * kPointsPerMm;  // A4
constexpr double kMargin = 15 * kPointsPerMm;
// The picture's printed width; the page says it, so a teacher can check the print.
constexpr double kPrintedWidthMm = 180;

double mm(double v) { return v * kPointsPerMm; }

void font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Writes the text from `y` down, wrapped to the page's width as the app wraps its texts, centred;
// returns the next line's baseline.
double paragraph(cairo_t* cr, const std::string& text, double y, double line_height) {
  namespace tl = quillo::textlayout;
  const std::u32string cps = tl::decode(text);
  auto utf8 = [&](size_t b, size_t e) {
    std::string s;
    for (size_t i = b; i < e; ++i) quillo::text::append(s, cps[i]);
    return s;
  };
  const auto width = [&](size_t b, size_t e) { return text_width(cr, utf8(b, e)); };
  for (const tl::Line& line : tl::wrap(cps, tl::find_breaks(cps), kPageW - 2 * kMargin, width, false)) {
    if (line.begin == line.end) continue;
    const std::string s = utf8(line.begin, line.end);
    cairo_move_to(cr, (kPageW - text_width(cr, s)) / 2, y);
    cairo_show_text(cr, s.c_str());
    y += line_height;
  }
  return y;
}

// Rows of a Picture run from the bottom; cairo's from the top.
cairo_surface_t* to_surface(const quillo::Picture& p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* src = p.rgba.data() + static_cast<size_t>(p.height - 1 - y) * static_cast<size_t>(p.width) * 4;
    auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < p.width; ++x)
      dst[x] = (uint32_t{src[x * 4]} << 16) | (uint32_t{src[x * 4 + 1]} << 8) | uint32_t{src[x * 4 + 2]};
  }
  cairo_surface_mark_dirty(s);
  return s;
}

void draw_page(cairo_t* cr, const quillo::Picture& p) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.12, 0.23, 0.58);
  font(cr, 17, true);
  double y = paragraph(cr, "Quillo · Realidade aumentada · Augmented reality", kMargin + mm(14), mm(9));
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  font(cr, 11, false);
  paragraph(cr, "Figura das atividades de RA · Picture for the AR activities", y, mm(6));

  // The picture, centred, at its printed width.
  const double w = mm(kPrintedWidthMm), h = w * p.height / p.width;
  const double x0 = (kPageW - w) / 2, y0 = mm(52);
  cairo_surface_t* img = to_surface(p);
  cairo_save(cr);
  cairo_translate(cr, x0, y0);
  cairo_scale(cr, w / p.width, h / p.height);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);

  // A 10 cm bar under the picture: the print is right when it measures 10 cm.
  const double bar_y = y0 + h + mm(8), bar_x = (kPageW - mm(100)) / 2;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.8);
  cairo_move_to(cr, bar_x, bar_y);
  cairo_line_to(cr, bar_x + mm(100), bar_y);
  for (int k = 0; k <= 10; ++k) {
    const double tick = k % 5 == 0 ? mm(3) : mm(1.5);
    cairo_move_to(cr, bar_x + mm(10 * k), bar_y - tick);
    cairo_line_to(cr, bar_x + mm(10 * k), bar_y);
  }
  cairo_stroke(cr);
  font(cr, 9, false);
  y = paragraph(cr, "10 cm", bar_y + mm(5), mm(5));

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  font(cr, 11, true);
  const std::string cm = std::to_string(static_cast<int>(kPrintedWidthMm / 10)) + " cm";
  y = paragraph(cr, "Largura da figura: " + cm + " · Picture width: " + cm, y + mm(6), mm(7));
  font(cr, 11, false);
  y = paragraph(cr,
                "Imprima esta página em tamanho real (100 %, sem ajustar à página). Abra uma atividade de RA no "
                "Quillo e aponte a câmera para a figura: a atividade aparece em cima dela.",
                y + mm(4), mm(5.5));
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  paragraph(cr,
            "Print this page at actual size (100 %, no fit to page). Open an AR activity in Quillo and point "
            "the camera at the picture: the activity appears on top of it.",
            y + mm(4), mm(5.5));
}

bool write_page(const std::string& path, const quillo::Picture& p) {
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  constexpr double kPreviewScale = 100 / 72.0;
  cairo_surface_t* page =
      png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kPageW * kPreviewScale), static_cast<int>(kPageH * kPreviewScale))
          : cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
  if (!png) {
    cairo_pdf_surface_set_metadata(page, CAIRO_PDF_METADATA_TITLE, "Quillo: figura das atividades de RA / AR activities picture");
    cairo_pdf_surface_set_metadata(page, CAIRO_PDF_METADATA_CREATOR, "quillo-ar-target");
  }
  cairo_t* cr = cairo_create(page);
  if (png) cairo_scale(cr, kPreviewScale, kPreviewScale);
  draw_page(cr, p);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_status_t status = png ? cairo_surface_write_to_png(page, path.c_str()) : CAIRO_STATUS_SUCCESS;
  cairo_surface_finish(page);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(page);
  const bool ok = status == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "quillo-ar-target: %s: %s\n", path.c_str(), cairo_status_to_string(status));
  cairo_surface_destroy(page);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: quillo-ar-target OUT.png [PAGE.pdf|PAGE.png]\n");
    return 2;
  }
  const quillo::Picture p = quillo::make_target_picture(quillo::kTargetWidth, quillo::kTargetHeight, quillo::kTargetSeed);
  if (!quillo::save_png(argv[1], p)) {
    std::fprintf(stderr, "quillo-ar-target: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3 && !write_page(argv[2], p)) return 1;
  return 0;
}
