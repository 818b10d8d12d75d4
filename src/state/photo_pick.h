#pragma once
// A picked photo taken into the data folder, as the lesson and the own-word form both do: the
// pick's picture (decoded on the picker's worker), then the caller's files written from it. Each
// caller keeps its own file names and log lines; the child is told the same on either screen.

#include <functional>
#include <memory>
#include <string>

namespace quillo {

class ImagePicker;
struct Picture;

inline constexpr const char* kPhotoNotReadable = "Esta imagem não pôde ser lida · This picture could not be read";
inline constexpr const char* kPhotoNotSaved = "Não foi possível guardar a foto · The photo could not be saved";

struct PhotoTake {
  std::string not_a_picture_log;  // each log line is followed by the reason
  std::string not_saved_log;
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> say;  // the message the child sees
  // Writes the caller's files from the chosen file and its picture; false leaves none behind.
  std::function<bool(const Picture&, std::string* error)> store;
};

// The picture, once its files are written; null when the file is no picture or nothing could be
// written (logged and said).
std::shared_ptr<const Picture> take_picked_photo(const ImagePicker& picker, const std::string& chosen, const PhotoTake& t);

}  // namespace quillo
