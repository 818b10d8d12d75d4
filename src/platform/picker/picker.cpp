#include "platform/picker/picker.h"

#include <libexif/exif-data.h>

namespace quillo {

int orientation_code_from_exif(int v) {
  switch (v) {
    case 3: return 1;
    case 6: return 2;
    case 8: return 3;
    case 2: return 4;
    case 4: return 5;
    case 5: return 6;
    case 7: return 7;
    default: return 0;
  }
}

int picture_orientation(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (!data) return 0;
  int code = 0;
  if (ExifEntry* e = exif_data_get_entry(data, EXIF_TAG_ORIENTATION);
      e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data) {
    code = orientation_code_from_exif(exif_get_short(e->data, exif_data_get_byte_order(data)));
  }
  exif_data_unref(data);
  return code;
}

const char* orientation_name(int code) {
  static const char* names[] = {"up", "down", "left", "right", "up mirrored", "down mirrored", "left mirrored", "right mirrored"};
  return code >= 0 && code < 8 ? names[code] : "unknown";
}

void ScriptedImagePicker::open(Done done) {
  ++opens_;
  done_ = std::move(done);
  if (!queued_.empty()) {
    PickResult r = std::move(queued_.front());
    queued_.pop_front();
    answer(std::move(r));
  }
}

void ScriptedImagePicker::pick(const std::string& path, int orientation) {
  PickResult r;
  r.kind = PickResult::Kind::picked;
  r.path = path;
  r.orientation = orientation >= 0 ? orientation : picture_orientation(path);
  answer(std::move(r));
}

void ScriptedImagePicker::fail(const std::string& text) {
  PickResult r;
  r.kind = PickResult::Kind::error;
  r.error = text;
  answer(std::move(r));
}

void ScriptedImagePicker::cancel() { answer(PickResult{}); }

void ScriptedImagePicker::answer(PickResult r) {
  if (!done_) {
    queued_.push_back(std::move(r));
    return;
  }
  Done d = std::move(done_);
  done_ = nullptr;
  d(r);
}

}  // namespace quillo
