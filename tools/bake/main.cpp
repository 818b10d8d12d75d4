// quillo-bake: makes the picture dictionary's packaged data from assets/content/vocabulary;
// with --emoji, one colour emoji as a PNG for the lesson clips.
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/bake/bake.h"
#include "tools/bake/landmark.h"
#include "tools/bake/slide.h"

// Three modes share one set of flags, tried in the order landmark, emoji, bake, so --landmark wins
// when --emoji is given too. A misused flag ends with 2 and a failed drawing with 1, except that
// --landmark without --png also gives 1.
int main(int argc, char** argv) {
  quillo::bake::Options o;
  std::string emoji, landmark, png;
  int side = 512;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value, so the loop never reads it as a flag. The next word is taken
    // whatever it looks like: "--png --force" names the output "--force" and leaves force unset.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "bake: " << a << " needs a value\n";
        std::exit(2);
      }
      out = argv[++i];
    };
    std::string v;
    if (a == "--emoji") value(emoji);
    else if (a == "--landmark") value(landmark);
    else if (a == "--png") value(png);
    else if (a == "--side") {
      value(v);
      // Text without a leading number becomes 0, which both drawing modes refuse because it lies
      // outside 16..4096.
      side = std::atoi(v.c_str());
    } else if (a == "--content") value(o.content);
    else if (a == "--out") value(o.out);
    else if (a == "--cache") value(o.cache);
    else if (a == "--only") value(o.only);
    else if (a == "--emoji-font") value(o.emoji_font);
    else if (a == "--text-font") value(o.text_font);
    else if (a == "--force") o.force = true;
    else if (a == "-j" || a == "--jobs") {
      value(v);
      o.jobs = std::atoi(v.c_str());
    } else {
      std::cerr << "usage: quillo-bake --content DIR --out DIR [--cache DIR] [--only KEY] [-j N] [--force]\n"
                   "                   [--emoji-font FILE] [--text-font FILE]\n"
                   "       quillo-bake --emoji E --png FILE [--side N] [--emoji-font FILE]\n"
                   "       quillo-bake --landmark NAME --png FILE [--side N]\n";
      return 2;
    }
  }
  if (!landmark.empty()) {
    quillo::Picture pic;
    std::string why;
    if (png.empty()) why = "--landmark needs --png";
    else if (quillo::bake::draw_landmark(landmark, side, pic, why) && !quillo::save_png(png, pic)) why = "cannot write " + png;
    if (!why.empty()) {
      std::cerr << "bake: " << why << "\n";
      return 1;
    }
    return 0;
  }
  // Either flag alone enters here, so a lone --png gets the pairing message instead of starting a
  // bake.
  if (!emoji.empty() || !png.empty()) {
    if (emoji.empty() || png.empty()) {
      std::cerr << "bake: --emoji and --png go together\n";
      return 2;
    }
    quillo::bake::Glyphs g(o.emoji_font, o.text_font);
    std::string why;
    if (!g.ready(&why) || !quillo::bake::write_emoji_png(g, emoji, side, png, why)) {
      std::cerr << "bake: " << why << "\n";
      return 1;
    }
    return 0;
  }
  if (o.content.empty() || o.out.empty()) {
    std::cerr << "bake: --content and --out are needed\n";
    return 2;
  }
  return quillo::bake::bake(o, std::cout);
}
