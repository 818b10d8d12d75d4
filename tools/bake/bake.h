#pragma once
// Turns the dictionary's sources into packaged data: "MyData.json", icones/, fotos/, audio/.
// Every output carries a stamp of what it was made from; a run remakes only the outputs whose
// stamp changed, in a cache folder that several builds may share, then brings the output
// folder to the same files (copying what differs, removing what no card makes any more).

#include <ostream>
#include <string>

namespace quillo::bake {

struct Options {
  std::string content;   // the category sources (assets/content/vocabulary)
  std::string out;       // the assets folder to fill
  std::string cache;     // where made outputs and their stamps are kept
  std::string only;      // when set, only this category (by key)
  int jobs = 0;          // 0: one per core
  bool force = false;    // remake everything
  std::string emoji_font = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  std::string text_font = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
};

// 0 when everything was made; otherwise each fault is on `log` and the result is 1.
int bake(const Options& o, std::ostream& log);

}  // namespace quillo::bake
