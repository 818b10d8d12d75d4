/*
 * Keeps the settings as one flat map of texts: the constructor fills it with defaults, load_file
 * lays a JSON file over them, and get and set work on it in memory. The keys already in the map
 * are the ones a file may change, so load_file logs and skips a key it does not find there.
 * Changes reach the disk through store, which puts one key's current value into the file named by
 * load_file or set_file. Callers therefore set a value first and store it second.
 */
#include "platform/settings/settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"

namespace quillo {

Settings::Settings() {
  values_[setting::school_server_host] = "http://127.0.0.1:8765";
  values_[setting::form_hash] = "QUILLOAB2026";
  values_[setting::email_domain_suffix] = "@quillo.test";
  values_[setting::platform_address] = "http://127.0.0.1:8765";
  values_[setting::directory_host] = "http://127.0.0.1:8765";
  values_[setting::language] = "pt-BR";
  // The lesson's pages: videos, pictures and articles on famous places of the United States.
  const std::pair<const char*, const char*> links[] = {
      {"Act1GOTOLINK", "https://www.youtube.com/results?search_query=famous+places+in+the+USA+for+kids"},
      {"GOTOLINK_001", "https://commons.wikimedia.org/wiki/Category:Statue_of_Liberty"},
      {"OpenLink_t2", "https://kids.nationalgeographic.com/geography/countries/article/united-states"},
      {"GOTOLINK_Act3", "https://www.youtube.com/results?search_query=Grand+Canyon+for+kids"},
      {"OpenLink1", "https://www.nps.gov/grca/learn/kidsyouth/index.htm"},
      {"OpenLink2", "https://www.nps.gov/stli/learn/kidsyouth/index.htm"},
      {"OpenLink3", "https://en.wikipedia.org/wiki/Times_Square"},
      {"aVideoRedirect", "https://www.youtube.com/results?search_query=Hollywood+Sign+history"},
  };
  // Each page gets a flat key of its own: "OpenLink1" is held as "lesson_links.OpenLink1".
  for (const auto& [op, url] : links) values_[std::string(setting::lesson_links_prefix) + op] = url;
  values_[setting::pictures_folder] = "";
  values_[setting::ui_sounds] = "true";
}

namespace {
// Keys kept as JSON true / false in the file.
bool is_bool_key(const std::string& key) { return key == setting::ui_sounds; }
}  // namespace

// False means the file as a whole could not be used; a single bad entry is logged, leaves its
// value alone and does not stop the rest. Values are not reset first, so a second load lies over
// the first. `log` may be null.
bool Settings::load_file(const std::string& path, Log* log) {
  // Kept before the file is opened, so that store can create it here when it does not exist yet.
  file_ = path;
  std::ifstream in(path);
  if (!in) {
    if (log) log->line("settings: no file at " + path + ", using the defaults");
    return false;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    if (log) log->line("settings: " + path + " is not valid JSON (" + e.what() + "), using the defaults");
    return false;
  }
  if (!j.is_object()) {
    if (log) log->line("settings: " + path + " must hold a JSON object, using the defaults");
    return false;
  }
  for (const auto& [k, v] : j.items()) {
    // Must come before the known-key check, because the map holds the prefixed link keys and not
    // "lesson_links" itself.
    if (k == setting::lesson_links) {
      if (!v.is_object()) {
        if (log) log->line("settings: \"lesson_links\" must be an object of texts, kept the defaults");
        continue;
      }
      for (const auto& [op, url] : v.items()) {
        const std::string key = setting::lesson_links_prefix + op;
        // Looked up with count, since operator[] would add the unknown key to the map.
        if (!values_.count(key)) {
          if (log) log->line("settings: unknown lesson link \"" + op + "\" in " + path + " ignored");
        } else if (!url.is_string()) {
          if (log) log->line("settings: lesson link \"" + op + "\" must be a text, kept the default");
        } else {
          values_[key] = url.get<std::string>();
        }
      }
      continue;
    }
    if (!values_.count(k)) {
      if (log) log->line("settings: unknown key \"" + k + "\" in " + path + " ignored");
      continue;
    }
    // Comes before the text check, which would turn away a JSON true. Both true and the text
    // "true" are taken; 1 or "yes" leaves the value as it was.
    if (is_bool_key(k)) {
      if (v.is_boolean()) values_[k] = v.get<bool>() ? "true" : "false";
      else if (v.is_string() && (v == "true" || v == "false")) values_[k] = v.get<std::string>();
      else if (log) log->line("settings: \"" + k + "\" must be true or false, kept the default");
      continue;
    }
    if (!v.is_string()) {
      if (log) log->line("settings: \"" + k + "\" must be a text, kept the default");
      continue;
    }
    values_[k] = v.get<std::string>();
  }
  return true;
}

std::string Settings::get(const std::string& key) const {
  auto it = values_.find(key);
  // An unknown key and an empty value look the same to the caller.
  return it == values_.end() ? std::string() : it->second;
}

// Takes any key unchecked; one added here counts as known in a later load_file.
void Settings::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

// The match is exact: "True", "1" and an unknown key all give `fallback`.
bool Settings::get_bool(const std::string& key, bool fallback) const {
  const std::string v = get(key);
  if (v == "true") return true;
  if (v == "false") return false;
  return fallback;
}

void Settings::set_bool(const std::string& key, bool on) { values_[key] = on ? "true" : "false"; }

// Reads the file again and changes one key in it instead of writing out the map, so defaults and
// unsaved changes to other keys stay out of the file.
bool Settings::store(const std::string& key, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (file_.empty()) return fail("no settings file");
  namespace fs = std::filesystem;
  // Stays an empty object when there is no file yet, so the first store makes one holding this key
  // alone.
  nlohmann::json j = nlohmann::json::object();
  std::error_code ec;
  if (fs::exists(file_, ec)) {
    std::ifstream in(file_);
    try {
      j = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
      // Never write over a file the user may still mend by hand.
      return fail(file_ + " is not valid JSON (" + e.what() + ")");
    }
    if (!j.is_object()) return fail(file_ + " does not hold a JSON object");
  }
  const std::string v = get(key);
  // A link key such as "lesson_links.OpenLink1" is written at the top level, not inside the
  // "lesson_links" object. load_file knows it by that name and, as items come in key order,
  // applies it after the object, so it wins.
  if (is_bool_key(key) && (v == "true" || v == "false")) j[key] = v == "true";
  else j[key] = v;
  // Written beside the file and renamed over it, so a cut write leaves the old file whole.
  const std::string tmp = file_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return fail("cannot write " + tmp);
    out << j.dump(2) << "\n";
    // Closed by hand so that a failed flush shows in the check below; the destructor would hide
    // it.
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      return fail("cannot write " + tmp);
    }
  }
  fs::rename(tmp, file_, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return fail("cannot replace " + file_ + ": " + ec.message());
  }
  return true;
}

bool Settings::is_secret(const std::string& key) const { return key == setting::form_hash; }

std::string Settings::describe() const {
  std::ostringstream out;
  // The map is sorted by key, so the lines come out in the same order each time.
  for (const auto& [k, v] : values_) out << k << "=" << (is_secret(k) ? std::string("(set, hidden)") : v) << "\n";
  return out.str();
}

}  // namespace quillo
