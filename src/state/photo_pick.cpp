/*
 * Turns a picker's choice into stored files in two steps, decoding and then the caller's store; if
 * either fails, the reason is logged, the child told and null returned.
 */
#include "state/photo_pick.h"

#include "platform/picker/picker.h"

namespace quillo {

std::shared_ptr<const Picture> take_picked_photo(const ImagePicker& picker, const std::string& chosen, const PhotoTake& t) {
  std::string why;
  auto picture = picker.picture(chosen, &why);
  if (!picture) {
    t.log(t.not_a_picture_log + why);
    t.say(kPhotoNotReadable);
    return nullptr;
  }
  std::string error;
  if (!t.store(*picture, &error)) {
    t.log(t.not_saved_log + error);
    t.say(kPhotoNotSaved);
    return nullptr;
  }
  return picture;
}

}  // namespace quillo
