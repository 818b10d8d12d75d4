/*
 * Decodes PNG and JPEG bytes into RGBA pixels with the bottom row first, and encodes such pixels
 * back. load_picture_file() has check_picture_file() judge the header and byte count, then reads
 * the bytes and lets decode_picture() choose a decoder by signature. decode_picture_rows() instead
 * feeds rows, top first, to a receiver and can scale a JPEG down on the way. The guarded JPEG
 * functions work on a reader or writer struct owned by their caller, which outlives a jump and
 * lets the caller release the libjpeg object afterwards.
 */
#include "platform/picture/picture.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace quillo {

// A 2 x 3 picture must hold exactly 24 bytes. The encoders check this first because they then
// address rows by width and height alone.
bool Picture::valid() const {
  return width > 0 && height > 0 &&
         rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

namespace {

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool picture_size_allowed(int64_t width, int64_t height, std::string* error) {
  if (width <= 0 || height <= 0) {
    set_error(error, "picture has no pixels");
    return false;
  }
  // The sides are compared before the product is formed, so the multiplication only sees factors
  // within kMaxPictureSide and cannot overflow.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    set_error(error, "picture too big: " + std::to_string(width) + " x " + std::to_string(height));
    return false;
  }
  return true;
}

namespace {

bool acceptable_size(int64_t width, int64_t height, std::string* error) { return picture_size_allowed(width, height, error); }

bool is_png(std::span<const uint8_t> b) {
  static constexpr uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length test comes first, so a shorter input is not read past its end.
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool is_jpeg(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// ---- PNG: libpng's simplified interface keeps its own error recovery.

std::optional<Picture> decode_png(std::span<const uint8_t> bytes, std::string* error) {
  png_image image;
  // libpng expects this struct zeroed, with the version set, before the first call on it.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    set_error(error, std::string("PNG: ") + image.message);
    return std::nullopt;
  }
  // Only the header has been read at this point, so a refused size costs no pixel memory. The read
  // state has to be freed here because png_image_finish_read(), which would release it, is not
  // reached.
  if (!acceptable_size(image.width, image.height, error)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Asking for RGBA makes libpng convert grey, palette and 16-bit files to four 8-bit channels, so
  // a row is width * 4 bytes whatever the file holds.
  image.format = PNG_FORMAT_RGBA;
  Picture pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.rgba.resize(PNG_IMAGE_SIZE(image));
  // A negative stride asks libpng for the bottom row first, our order.
  const auto stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), -stride, nullptr)) {
    set_error(error, std::string("PNG: ") + image.message);
    return std::nullopt;
  }
  return pic;
}

// ---- JPEG: libjpeg reports fatal errors through error_exit, which must not return. We jump
// back to the guarded call. The functions that call setjmp hold no C++ objects, so nothing
// is skipped by the jump.

struct JpegErrors {
  // Must stay the first member: libjpeg keeps a pointer to mgr, and the handlers cast that pointer
  // back to the whole JpegErrors.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The text is formatted into the struct before the jump, so the caller can still read it once the
// libjpeg call has been abandoned.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg only warns about damaged data and fills in grey; a truncated or damaged photo is refused.
// Harmless warnings (stray bytes between markers, odd metadata) are let through silently.
void jpeg_message(j_common_ptr cinfo, int level) {
  // Level -1 marks a warning; levels from 0 up are trace messages and are ignored.
  if (level != -1) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:  // scans that repeat or contradict each other: a crafted file
      jpeg_fail(cinfo);
    default:
      cinfo->err->num_warnings++;
  }
}

void install_jpeg_errors(JpegErrors& errors) {
  // This fills in every handler with libjpeg's defaults, so our two must be set after it.
  jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fail;
  errors.mgr.emit_message = jpeg_message;
  // An empty message lets decode_picture_rows() tell a wrong output layout from an error that
  // libjpeg reported.
  errors.message[0] = '\0';
}

// The message is written into the error's own buffer: the jump back skips every destructor on
// the way, so nothing that owns memory may be alive here.
template <class... Args>
[[noreturn]] void jpeg_refuse(j_common_ptr cinfo, const char* format, Args... args) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::snprintf(errors->message, sizeof errors->message, format, args...);
  std::longjmp(errors->jump, 1);
}

// Called by the decoder as it goes: the scan count and the time spent are held to the limits.
struct JpegWatch {
  // First member for the same reason as in JpegErrors: jpeg_watch() casts cinfo->progress back to
  // the whole struct.
  jpeg_progress_mgr mgr;
  DecodeLimits limits;
  std::chrono::steady_clock::time_point start;
};

void jpeg_watch(j_common_ptr cinfo) {
  const auto* w = reinterpret_cast<const JpegWatch*>(cinfo->progress);
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // input_scan_number counts the scans begun so far. With max_scans at 100, the hundredth passes
  // and the start of the next one ends the decode.
  if (d->input_scan_number > w->limits.max_scans)
    jpeg_refuse(cinfo, "more than %d scans", w->limits.max_scans);
  // The clock starts once, in jpeg_start_guarded(), and the monitor stays attached, so reading the
  // scans and producing the rows share one time allowance.
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - w->start;
  if (spent.count() > w->limits.max_seconds)
    jpeg_refuse(cinfo, "decoding took longer than %d s", static_cast<int>(w->limits.max_seconds));
}

struct JpegReader {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegWatch watch;
  // Set once libjpeg has initialised cinfo. Callers destroy the object only then, since before
  // that its fields hold no usable values.
  bool created = false;
};

// From memory, or from a file when `file` is given (only the header is read then).
bool jpeg_read_header_guarded(JpegReader& r, const uint8_t* data, size_t size, FILE* file = nullptr) {
  // The error handlers go in before jpeg_create_decompress(), because that call can already fail
  // and report through them.
  r.cinfo.err = &r.errors.mgr;
  install_jpeg_errors(r.errors);
  // Reached a second time, with a nonzero value, when a handler jumps. The target is valid only
  // until this function returns, so each guarded function sets its own before calling libjpeg.
  if (setjmp(r.errors.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  if (file) jpeg_stdio_src(&r.cinfo, file);
  else jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&r.cinfo, TRUE);
  const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg does not convert CMYK to RGB, so those files come out as CMYK and are converted later
  // by cmyk_to_rgba(). Both formats use four bytes per pixel, so the buffer size is the same
  // either way.
  r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  return true;
}

// A progressive file is read whole here, scan by scan, before any pixel memory is taken.
bool jpeg_start_guarded(JpegReader& r, const DecodeLimits& limits) {
  // Attached after the object is created, which clears its fields, and before
  // jpeg_start_decompress(), which already runs through the scans of a progressive file.
  r.watch.mgr.progress_monitor = jpeg_watch;
  r.watch.limits = limits;
  r.watch.start = std::chrono::steady_clock::now();
  r.cinfo.progress = &r.watch.mgr;
  if (setjmp(r.errors.jump)) return false;
  jpeg_start_decompress(&r.cinfo);
  return true;
}

// Rows come top first; row k goes to picture row height-1-k.
bool jpeg_decode_guarded(JpegReader& r, uint8_t* pixels, int width, int height) {
  if (setjmp(r.errors.jump)) return false;
  // The caller sized the buffer from the header. Any other output size or channel count would make
  // the row addresses below wrong, so it is refused before the first write.
  if (static_cast<int>(r.cinfo.output_width) != width || static_cast<int>(r.cinfo.output_height) != height ||
      r.cinfo.output_components != 4) {
    std::snprintf(r.errors.message, sizeof r.errors.message, "unexpected decoder output layout");
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    // With height 3, scanline 0 goes to row 2 and scanline 2 to row 0. jpeg_read_scanlines()
    // advances output_scanline, which is what ends the loop.
    JSAMPROW row = pixels + static_cast<size_t>(height - 1 - static_cast<int>(r.cinfo.output_scanline)) * stride;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

// Photo software writes CMYK JPEGs with inverted values (Adobe marker); others store them plainly.
void cmyk_to_rgba(std::vector<uint8_t>& px, bool inverted) {
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    unsigned c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
    // Afterwards 255 means no ink in both variants. Plain c = 0 and k = 127 become 255 and 128,
    // and red is 255 * 128 / 255 = 128.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    px[i] = static_cast<uint8_t>(c * k / 255);
    px[i + 1] = static_cast<uint8_t>(m * k / 255);
    px[i + 2] = static_cast<uint8_t>(y * k / 255);
    px[i + 3] = 255;
  }
}

// Each failing step sets the error and falls through to the single destroy at the end. The Picture
// is owned here, outside the guarded calls, so a jump inside them does not skip its destructor.
std::optional<Picture> decode_jpeg(std::span<const uint8_t> bytes, std::string* error, const DecodeLimits& limits) {
  JpegReader r;
  std::optional<Picture> result;
  if (!jpeg_read_header_guarded(r, bytes.data(), bytes.size())) {
    set_error(error, std::string("JPEG: ") + r.errors.message);
  } else if (!acceptable_size(r.cinfo.image_width, r.cinfo.image_height, error)) {
  } else if (!jpeg_start_guarded(r, limits)) {
    set_error(error, std::string("JPEG: ") + r.errors.message);
  } else {
    Picture pic;
    pic.width = static_cast<int>(r.cinfo.image_width);
    pic.height = static_cast<int>(r.cinfo.image_height);
    pic.rgba.resize(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 4);
    if (jpeg_decode_guarded(r, pic.rgba.data(), pic.width, pic.height)) {
      if (r.cinfo.out_color_space == JCS_CMYK) cmyk_to_rgba(pic.rgba, r.cinfo.saw_Adobe_marker);
      result = std::move(pic);
    } else {
      set_error(error, std::string("JPEG: ") + r.errors.message);
    }
  }
  if (r.created) jpeg_destroy_decompress(&r.cinfo);
  return result;
}

// Our own growing output buffer (malloc'd, so a jump out of the encoder cannot leave it unknown).
struct JpegWriter {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  jpeg_destination_mgr dest;
  // Allocated and freed by encode_jpeg(); jpeg_dest_grow() may replace it in between.
  JOCTET* buffer = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  bool created = false;
};

constexpr size_t kJpegChunk = 64 * 1024;

JpegWriter* writer_of(j_compress_ptr cinfo) { return reinterpret_cast<JpegWriter*>(cinfo->client_data); }

void jpeg_dest_init(j_compress_ptr cinfo) {
  JpegWriter* w = writer_of(cinfo);
  w->dest.next_output_byte = w->buffer;
  w->dest.free_in_buffer = w->capacity;
}

boolean jpeg_dest_grow(j_compress_ptr cinfo) {
  JpegWriter* w = writer_of(cinfo);
  // libjpeg calls this only when the whole buffer is full.
  w->used = w->capacity;
  const size_t grown = w->capacity * 2;
  // The result goes into a separate pointer, so when realloc fails w->buffer still names the old
  // block and encode_jpeg() can free it. ERREXIT1 ends in jpeg_fail() and does not return.
  auto* bigger = static_cast<JOCTET*>(std::realloc(w->buffer, grown));
  if (!bigger) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  w->buffer = bigger;
  w->capacity = grown;
  // The first growth goes from 65,536 to 131,072 bytes: writing resumes at offset 65,536 with
  // 65,536 bytes free. The pointer is recomputed because realloc may have moved the block.
  w->dest.next_output_byte = w->buffer + w->used;
  w->dest.free_in_buffer = w->capacity - w->used;
  return TRUE;
}

void jpeg_dest_term(j_compress_ptr cinfo) {
  JpegWriter* w = writer_of(cinfo);
  // Runs from jpeg_finish_compress(). With a capacity of 131,072 and 31,072 bytes free, 100,000
  // bytes are the finished file.
  w->used = w->capacity - w->dest.free_in_buffer;
}

bool jpeg_encode_guarded(JpegWriter& w, const uint8_t* pixels, int width, int height, int quality) {
  w.cinfo.err = &w.errors.mgr;
  install_jpeg_errors(w.errors);
  if (setjmp(w.errors.jump)) return false;
  jpeg_create_compress(&w.cinfo);
  w.created = true;
  // The destination callbacks find the writer through client_data, so it must be set before
  // jpeg_start_compress() calls jpeg_dest_init().
  w.cinfo.client_data = &w;
  w.dest.init_destination = jpeg_dest_init;
  w.dest.empty_output_buffer = jpeg_dest_grow;
  w.dest.term_destination = jpeg_dest_term;
  w.cinfo.dest = &w.dest;
  w.cinfo.image_width = static_cast<JDIMENSION>(width);
  w.cinfo.image_height = static_cast<JDIMENSION>(height);
  w.cinfo.input_components = 4;
  // The fourth byte of each pixel is skipped, so alpha does not reach the JPEG.
  w.cinfo.in_color_space = JCS_EXT_RGBA;
  // The defaults depend on in_color_space, so that is set above. They also choose a quality of
  // their own, so ours has to follow.
  jpeg_set_defaults(&w.cinfo);
  jpeg_set_quality(&w.cinfo, quality, TRUE);
  jpeg_start_compress(&w.cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 4;
  while (w.cinfo.next_scanline < w.cinfo.image_height) {
    // The file's first row is our top row.
    const uint8_t* src = pixels + static_cast<size_t>(height - 1 - static_cast<int>(w.cinfo.next_scanline)) * stride;
    // libjpeg's row type is not const, but the compressor only reads from the row.
    JSAMPROW row = const_cast<JSAMPROW>(src);
    jpeg_write_scanlines(&w.cinfo, &row, 1);
  }
  jpeg_finish_compress(&w.cinfo);
  return true;
}

}  // namespace

// The leading bytes decide the format; a file name plays no part.
std::optional<Picture> decode_picture(std::span<const uint8_t> bytes, std::string* error, const DecodeLimits& limits) {
  if (is_png(bytes)) return decode_png(bytes, error);
  if (is_jpeg(bytes)) return decode_jpeg(bytes, error, limits);
  set_error(error, bytes.empty() ? "picture data is empty" : "not a PNG or JPEG picture");
  return std::nullopt;
}

namespace {

// Beyond its pixels a file carries metadata (EXIF, colour profiles, a preview picture): never
// this much.
constexpr uint64_t kMetadataAllowance = 16ull << 20;

// The most bytes a file of this picture can honestly take: its pixels uncompressed, with the
// PNG's row filters and stored-block overhead, and metadata.
uint64_t largest_file_for(int64_t width, int64_t height) {
  // The added height is one filter byte per row. For 4000 x 3000, raw is 48,003,000; one percent
  // more and the 16 MiB allowance give 65,260,246 bytes.
  const auto raw = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 + static_cast<uint64_t>(height);
  return raw + raw / 100 + kMetadataAllowance;
}

uint32_t big_endian32(const uint8_t* b) {
  // Each byte is widened to unsigned before its shift, since a first byte of 128 or more would not
  // fit a signed int. Bytes 0, 0, 15, 160 give 4000.
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// The tests run from cheap to costly: the byte count against the largest picture allowed, then the
// header, then the byte count against the size the header states. No pixels are decoded, and every
// refusal names the path.
std::optional<PictureHeader> check_picture_file(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    set_error(error, "cannot open " + path.string() + ": " + ec.message());
    return std::nullopt;
  }
  // The dimensions are not known yet, so this uses the biggest picture the limits allow: full side
  // by as many rows as the pixel limit leaves.
  if (size > largest_file_for(kMaxPictureSide, kMaxPicturePixels / kMaxPictureSide)) {
    set_error(error, path.string() + ": file too big for a picture (" + std::to_string(size >> 20) + " MiB)");
    return std::nullopt;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    set_error(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  uint8_t head[24] = {};
  // A file shorter than 24 bytes is no read error here: the span covers just the bytes that
  // arrived, and the signature tests look at its length.
  const size_t got = std::fread(head, 1, sizeof head, file.get());
  const std::span<const uint8_t> start(head, got);
  PictureHeader h;
  std::string why;
  if (is_png(start)) {
    // The IHDR chunk comes first: its length (13), its name, then width and height.
    if (got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) {
      set_error(error, path.string() + ": PNG: no image header");
      return std::nullopt;
    }
    h.format = PictureHeader::Format::png;
    // The width is at offset 16: 8 bytes of signature, 4 of chunk length and 4 of chunk name come
    // before it. Both values stay unsigned until the size test has passed, so a huge one is
    // refused as too big and not cast to a negative int.
    const uint32_t w = big_endian32(head + 16), ht = big_endian32(head + 20);
    if (!acceptable_size(w, ht, &why)) {
      set_error(error, path.string() + ": " + why);
      return std::nullopt;
    }
    h.width = static_cast<int>(w);
    h.height = static_cast<int>(ht);
  } else if (is_jpeg(start)) {
    h.format = PictureHeader::Format::jpeg;
    // The signature read moved the file position, and libjpeg has to start at the first byte.
    std::rewind(file.get());
    JpegReader r;
    const bool read = jpeg_read_header_guarded(r, nullptr, 0, file.get());
    if (read) {
      h.width = static_cast<int>(r.cinfo.image_width);
      h.height = static_cast<int>(r.cinfo.image_height);
    }
    // The error text lives in r.errors, not in the libjpeg object, so it can still be read after
    // the destroy.
    if (r.created) jpeg_destroy_decompress(&r.cinfo);
    if (!read) {
      set_error(error, path.string() + ": JPEG: " + r.errors.message);
      return std::nullopt;
    }
    if (!acceptable_size(h.width, h.height, &why)) {
      set_error(error, path.string() + ": " + why);
      return std::nullopt;
    }
  } else {
    set_error(error, path.string() + ": " + (got == 0 ? "picture data is empty" : "not a PNG or JPEG picture"));
    return std::nullopt;
  }
  // Now held against the stated size: a 100 x 100 picture may take 40,100 + 401 + 16,777,216 =
  // 16,817,717 bytes.
  if (size > largest_file_for(h.width, h.height)) {
    set_error(error, path.string() + ": file too big for a picture of " + std::to_string(h.width) + " x " +
                         std::to_string(h.height) + " (" + std::to_string(size >> 20) + " MiB)");
    return std::nullopt;
  }
  return h;
}

std::optional<Picture> load_picture_file(const std::filesystem::path& path, std::string* error, const DecodeLimits& limits) {
  if (!check_picture_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    set_error(error, "cannot open " + path.string());
    return std::nullopt;
  }
  // The extra parentheses round the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    set_error(error, "cannot read " + path.string());
    return std::nullopt;
  }
  std::string why;
  auto pic = decode_picture(bytes, &why, limits);
  // Errors from decode_picture() do not name the file, so the path is put in front here; those
  // from check_picture_file() already have it.
  if (!pic) set_error(error, path.string() + ": " + why);
  return pic;
}

// Returns an empty vector for an invalid picture or a failed encode. The quality is clamped to
// 1..100.
std::vector<uint8_t> encode_jpeg(const Picture& picture, int quality) {
  if (!picture.valid()) return {};
  JpegWriter w;
  w.capacity = kJpegChunk;
  // malloc and not new, because jpeg_dest_grow() resizes the block with realloc. If it fails, the
  // encode is skipped and free() accepts the null pointer.
  w.buffer = static_cast<JOCTET*>(std::malloc(w.capacity));
  std::vector<uint8_t> out;
  if (w.buffer &&
      jpeg_encode_guarded(w, picture.rgba.data(), picture.width, picture.height, std::clamp(quality, 1, 100))) {
    // w.used is the final length only after a completed encode, so nothing is copied out after a
    // failed one.
    out.assign(w.buffer, w.buffer + w.used);
  }
  if (w.created) jpeg_destroy_compress(&w.cinfo);
  std::free(w.buffer);
  return out;
}

std::vector<uint8_t> encode_png(const Picture& picture, bool alpha) {
  if (!picture.valid()) return {};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb;
  if (!alpha) {
    rgb.reserve(picture.rgba.size() / 4 * 3);
    // The end pointer is exclusive: the pixel at k = 4 contributes bytes 4, 5 and 6, and its alpha
    // at 7 is left out.
    for (size_t k = 0; k < picture.rgba.size(); k += 4) rgb.insert(rgb.end(), &picture.rgba[k], &picture.rgba[k + 3]);
  }
  const auto stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  // An upper bound for the encoded size. The write replaces size with the real length, and the
  // buffer is cut to it afterwards.
  std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, alpha ? picture.rgba.data() : rgb.data(), -stride,
                                 nullptr)) {
    return {};
  }
  out.resize(size);
  return out;
}

bool save_png(const std::filesystem::path& path, const Picture& picture, bool alpha) {
  // Encoding comes before the file is opened, so a picture that cannot be encoded leaves an
  // existing file untouched.
  const auto bytes = encode_png(picture, alpha);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a write that fails this late also shows in the
  // returned state.
  out.close();
  return static_cast<bool>(out);
}

namespace {

// Row by row into `rows`: two row buffers taken turn about, so the row above stays whole.
bool jpeg_rows_guarded(JpegReader& r, uint8_t* two_rows, PictureRows& rows) {
  if (setjmp(r.errors.jump)) return false;
  const size_t stride = static_cast<size_t>(r.cinfo.output_width) * 4;
  const uint8_t* above = nullptr;
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    // Even scanlines use the first half of the buffer and odd ones the second, so reading row 5
    // leaves row 4 intact for the receiver. The first row has no row above and passes null.
    JSAMPROW row = two_rows + (r.cinfo.output_scanline & 1) * stride;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
    rows.row(row, above);
    above = row;
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

bool jpeg_start_guarded(JpegReader& r) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_start_decompress(&r.cinfo);
  return true;
}

// For pictures that are not read row by row, PNG and CMYK JPEG: the whole picture is decoded at
// full size, then its rows are passed on from the last stored one, so the receiver still sees the
// top row first.
bool whole_rows(std::span<const uint8_t> bytes, PictureRows& rows, std::string* error) {
  auto pic = decode_picture(bytes, error);
  // When begin() declines the size, the result is false and no error text is set.
  if (!pic || !rows.begin(pic->width, pic->height)) return false;
  const size_t stride = static_cast<size_t>(pic->width) * 4;
  const uint8_t* above = nullptr;
  for (int k = 0; k < pic->height; ++k) {
    const uint8_t* row = pic->rgba.data() + static_cast<size_t>(pic->height - 1 - k) * stride;
    rows.row(row, above);
    above = row;
  }
  return true;
}

}  // namespace

bool decode_picture_rows(std::span<const uint8_t> bytes, PictureRows& rows, std::string* error, int min_side) {
  if (!is_jpeg(bytes)) return whole_rows(bytes, rows, error);
  JpegReader r;
  bool ok = false;
  if (!jpeg_read_header_guarded(r, bytes.data(), bytes.size())) {
    set_error(error, std::string("JPEG: ") + r.errors.message);
  } else if (r.cinfo.out_color_space == JCS_CMYK) {
    // This branch returns early and so misses the destroy at the end. whole_rows() parses the
    // bytes again with a reader of its own.
    jpeg_destroy_decompress(&r.cinfo);
    return whole_rows(bytes, rows, error);
  } else if (acceptable_size(r.cinfo.image_width, r.cinfo.image_height, error)) {
    // The shorter side decides, so both sides still cover min_side. For 4000 x 3000 and 240, the
    // halvings give 1500, 750 and 375, so denom is 8. For 1000 x 800 it stops at 2, as 200 would
    // be too small.
    const unsigned shorter = std::min(r.cinfo.image_width, r.cinfo.image_height);
    unsigned denom = 1;
    while (min_side > 0 && denom < 8 && shorter / (denom * 2) >= static_cast<unsigned>(min_side)) denom *= 2;
    r.cinfo.scale_num = 1;
    // The scale must be set between reading the header and starting, because the start fixes
    // output_width and output_height.
    r.cinfo.scale_denom = denom;
    if (!jpeg_start_guarded(r) || r.cinfo.output_components != 4) {
      set_error(error, std::string("JPEG: ") + (r.errors.message[0] ? r.errors.message : "unexpected decoder output layout"));
    } else if (rows.begin(static_cast<int>(r.cinfo.output_width), static_cast<int>(r.cinfo.output_height))) {
      // Eight bytes per column make two RGBA rows. The vector is owned here because a jump inside
      // jpeg_rows_guarded() would skip its destructor there.
      std::vector<uint8_t> two_rows(static_cast<size_t>(r.cinfo.output_width) * 8);
      ok = jpeg_rows_guarded(r, two_rows.data(), rows);
      // Rows may already have reached the receiver when this fails, so a false result means that
      // what it gathered is incomplete.
      if (!ok) set_error(error, std::string("JPEG: ") + r.errors.message);
    }
  }
  if (r.created) jpeg_destroy_decompress(&r.cinfo);
  return ok;
}

}  // namespace quillo
