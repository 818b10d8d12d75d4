/*
 * Turns a folder of vocabulary files into checked categories, and those into the text of the
 * packaged category file. load_content sorts the files, parses each as JSON and hands it to
 * parse_category, which uses parse_art and check_draw for pictures and slug for names. Faults are
 * collected as messages, so one run can report many, and a faulty category may still reach the
 * output list. A caller must therefore look at the returned flag before using the list.
 */
#include "tools/bake/content.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/bake/canvas.h"
#include "tools/bake/voice.h"

namespace quillo::bake {

namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since find would then match at every position.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

bool check_draw(const std::string& draw, std::string& why) {
  std::istringstream in(draw);
  std::string kind, arg, extra;
  in >> kind >> arg;
  // Only a calendar may have further words, because its label is the rest of the line; "numeral 7
  // 8" stops here.
  if (in >> extra && kind != "calendar") {
    why = "takes one value";
    return false;
  }
  if (kind == "swatch") {
    Rgba c;
    if (!parse_hex_colour(arg, c)) {
      why = "swatch needs a colour #RRGGBB";
      return false;
    }
    return true;
  }
  if (kind == "numeral") {
    if (arg.empty() || arg.size() > 3 || !std::all_of(arg.begin(), arg.end(), ::isdigit)) {
      why = "numeral needs a number of up to three digits";
      return false;
    }
    return true;
  }
  if (kind == "shape") {
    // Keep these names in step with draw_shape in draw.cpp: one added here alone would pass the
    // check but have no points to draw.
    static const char* shapes[] = {"circle", "square", "triangle", "rectangle", "star", "heart",
                                   "oval", "diamond", "pentagon", "hexagon"};
    if (std::find(std::begin(shapes), std::end(shapes), arg) == std::end(shapes)) {
      why = "unknown shape \"" + arg + "\"";
      return false;
    }
    return true;
  }
  if (kind == "calendar") {
    if (arg.empty()) {
      why = "calendar needs the text of its page";
      return false;
    }
    return true;
  }
  why = "unknown drawing \"" + kind + "\" (swatch, numeral, shape or calendar)";
  return false;
}

Art parse_art(const nlohmann::json& j, const std::string& where, std::vector<std::string>& errors) {
  Art a;
  if (j.contains("emoji") && j["emoji"].is_string()) a.emoji = j["emoji"].get<std::string>();
  if (j.contains("draw") && j["draw"].is_string()) a.draw = j["draw"].get<std::string>();
  // The two sides are equal when both fields are given or both are missing, so one test refuses
  // both cases.
  if (a.emoji.empty() == a.draw.empty()) {
    errors.push_back(where + ": give either \"emoji\" or \"draw\"");
    return a;
  }
  std::string why;
  if (!a.draw.empty() && !check_draw(a.draw, why)) errors.push_back(where + ": \"draw\": " + why);
  return a;
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

// A separator is only remembered, and becomes an underscore once another letter or digit follows,
// so runs collapse and none stands at either end: " Ice - cream! " gives "ice_cream". Bytes of
// non-ASCII letters separate too, so "café au lait" gives "caf_au_lait". The result can be empty,
// which callers must check.
std::string slug(const std::string& text) {
  std::string out;
  bool gap = false;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) && ch < 0x80) {
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(std::tolower(ch));
      gap = false;
    } else if (ch != '\'') {
      gap = true;  // apostrophes vanish ("teacher's" → "teachers"), everything else separates
    }
  }
  return out;
}

// Returns whatever could be read, so only new entries in `errors` show that the category is
// faulty. A value that is not an object, or a missing or empty card list, ends the parse early.
Category parse_category(const nlohmann::json& j, const std::string& key, const std::string& source,
                        std::vector<std::string>& errors) {
  Category c;
  c.key = key;
  c.source = source;
  if (!j.is_object()) {
    errors.push_back(source + ": not a JSON object");
    return c;
  }
  if (j.contains("title") && j["title"].is_string()) c.title = trim(j["title"].get<std::string>());
  if (c.title.empty()) errors.push_back(source + ": no \"title\"");
  if (j.contains("colour") && j["colour"].is_string()) c.colour = j["colour"].get<std::string>();
  Rgba unused;
  if (!parse_hex_colour(c.colour, unused)) errors.push_back(source + ": \"colour\" must be #RRGGBB");
  if (j.contains("icon") && j["icon"].is_object()) {
    c.icon = parse_art(j["icon"], source + " icon", errors);
  } else {
    errors.push_back(source + ": no \"icon\"");
  }
  if (!j.contains("cards") || !j["cards"].is_array() || j["cards"].empty()) {
    errors.push_back(source + ": no \"cards\"");
    return c;
  }
  if (j["cards"].size() > kMaxCardsPerCategory)
    errors.push_back(source + ": " + std::to_string(j["cards"].size()) + " cards, at most " +
                     std::to_string(kMaxCardsPerCategory) + " fit a board");
  size_t n = 0;
  for (const auto& cj : j["cards"]) {
    // Skipped cards count too, so the number in a message is the card's position in the file, from
    // 1.
    ++n;
    const std::string where = source + " card " + std::to_string(n);
    if (!cj.is_object()) {
      errors.push_back(where + ": not a JSON object");
      continue;
    }
    Card card;
    if (cj.contains("word") && cj["word"].is_string()) card.word = cj["word"].get<std::string>();
    card.word = replace_all(card.word, "\r", "");
    // The one-line form serves the messages, the default speech and the default name, while
    // card.word keeps its breaks.
    std::string flat = trim(replace_all(card.word, "\n", " "));
    if (flat.empty()) {
      errors.push_back(where + ": no \"word\"");
      continue;
    }
    // category_file writes a real break as these same two characters, so in the packaged text the
    // two could not be told apart.
    if (card.word.find("\\n") != std::string::npos)
      errors.push_back(where + " \"" + flat + "\": write the line break as a real one (\\n in JSON), not backslash-n");
    const std::string w = where + " \"" + flat + "\"";
    card.art = parse_art(cj, w, errors);
    card.say = cj.contains("say") && cj["say"].is_string() ? trim(cj["say"].get<std::string>()) : flat;
    std::string why;
    if (!sayable(card.say, why)) errors.push_back(w + ": " + why);
    const std::string base = cj.contains("name") && cj["name"].is_string() ? cj["name"].get<std::string>() : slug(flat);
    // An explicit "name" goes through slug as well. Key "classroom" and word "pencil sharpener"
    // give "classroom_pencil_sharpener".
    card.name = key + "_" + slug(base);
    if (slug(base).empty()) errors.push_back(w + ": the word gives no file name; add \"name\"");
    c.cards.push_back(std::move(card));
  }
  return c;
}

// Appends to `out` without clearing it. Messages already in `errors` on entry make the result
// false even if this folder has no faults.
bool load_content(const std::string& dir, std::vector<Category>& out, std::vector<std::string>& errors) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  if (ec) {
    errors.push_back(dir + ": cannot list (" + ec.message() + ")");
    return false;
  }
  // A directory is listed in no fixed order, and this order becomes that of the categories. Names
  // compare as text, so "10-x" comes before "2-x" and the numbers need equal width.
  std::sort(files.begin(), files.end());
  if (files.empty()) errors.push_back(dir + ": no category files");
  if (files.size() > kMaxCategories)
    errors.push_back(dir + ": " + std::to_string(files.size()) + " categories, the menu holds at most " +
                     std::to_string(kMaxCategories));
  std::map<std::string, std::string> names;  // card name → where it was first used
  for (const auto& f : files) {
    const std::string source = f.filename().string();
    std::string stem = f.stem().string();
    // "01-classroom" → "classroom": the number only orders the files.
    const size_t dash = stem.find('-');
    // Only the first dash cuts: "02-farm-animals" gives "farm_animals". Without a dash the whole
    // stem is used.
    const std::string key = slug(dash == std::string::npos ? stem : stem.substr(dash + 1));
    if (key.empty()) {
      errors.push_back(source + ": name the file NN-key.json");
      continue;
    }
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad text gives a discarded value. A file that cannot be opened
    // leaves the text empty and ends in the same message.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded()) {
      errors.push_back(source + ": not valid JSON");
      continue;
    }
    for (const auto& other : out)
      if (other.key == key) errors.push_back(source + ": category key \"" + key + "\" also used by " + other.source);
    Category c = parse_category(j, key, source, errors);
    for (const auto& card : c.cards) {
      // Names must differ across categories too: key "farm" with "animals cow" and key
      // "farm_animals" with "cow" both make "farm_animals_cow", and the two cards would share
      // their files.
      auto [it, fresh] = names.emplace(card.name, source);
      if (!fresh) errors.push_back(source + ": two cards make the file name \"" + card.name + "\"; add \"name\"");
    }
    out.push_back(std::move(c));
  }
  return errors.empty();
}

std::string category_file(const std::vector<Category>& cats) {
  // The ordered type keeps fields as they are added; the plain json type would sort them by name.
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& c : cats) {
    nlohmann::ordered_json cj;
    cj["title"] = c.title;
    cj["foto"] = c.key;
    cj["card"] = nlohmann::ordered_json::array();
    for (const auto& card : c.cards) {
      nlohmann::ordered_json k;
      k["imagem"] = card.name;
      // dump escapes the backslash once more, so the file shows two backslashes and an n, which a
      // JSON reader turns back into backslash and n.
      k["texto"] = replace_all(card.word, "\n", "\\n");
      k["audio"] = card.name + ".ogg";
      cj["card"].push_back(std::move(k));
    }
    arr.push_back(std::move(cj));
  }
  return arr.dump(2, ' ', false) + "\n";
}

std::string icon_file(const Category& c) { return "icones/" + c.key + ".png"; }
std::string tile_file(const Card& c) { return "fotos/" + c.name + ".png"; }
std::string large_file(const Card& c) { return "fotos/" + c.name + "_GD.png"; }
// category_file builds the sound's name itself, without the folder, so a change of the ending must
// be made in both places.
std::string sound_file(const Card& c) { return "audio/" + c.name + ".ogg"; }

}  // namespace quillo::bake
