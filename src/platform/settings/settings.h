#pragma once
// App settings: a JSON file over built-in defaults. Secret values are never logged or shown.

#include <map>
#include <optional>
#include <string>

namespace quillo {

class Log;

namespace setting {
inline constexpr const char* school_server_host = "school_server_host";
inline constexpr const char* form_hash = "form_hash";  // secret
inline constexpr const char* email_domain_suffix = "email_domain_suffix";
inline constexpr const char* platform_address = "platform_address";
inline constexpr const char* directory_host = "directory_host";
inline constexpr const char* language = "language";
// "lesson_links" in the file is an object of operation → page; each is kept as
// "lesson_links.<operation>".
inline constexpr const char* lesson_links = "lesson_links";
inline constexpr const char* lesson_links_prefix = "lesson_links.";
inline constexpr const char* pictures_folder = "pictures_folder";  // empty: the desktop's pictures folder
// The interface's own sounds (tap, chime, "try again"): "true" or "false", a choice of the
// settings screen kept in the settings file.
inline constexpr const char* ui_sounds = "ui_sounds";
}  // namespace setting

class Settings {
 public:
  // Defaults point at the reference school server on loopback.
  Settings();
  // Reads a JSON object of text values; an unreadable file keeps the defaults and logs why.
  bool load_file(const std::string& path, Log* log);
  std::string get(const std::string& key) const;
  void set(const std::string& key, std::string value);
  bool is_secret(const std::string& key) const;
  // "true" and "false"; any other text gives `fallback`.
  bool get_bool(const std::string& key, bool fallback) const;
  void set_bool(const std::string& key, bool on);
  // The file the user's choices are written to: the one loaded, or where one is to be made.
  void set_file(std::string path) { file_ = std::move(path); }
  const std::string& file() const { return file_; }
  // Writes `key`'s value into the settings file, keeping everything else the file holds, so a
  // choice made on a screen outlasts the app. False, with why, when it could not be written.
  bool store(const std::string& key, std::string* error) const;
  // "key=value" lines for the log, with secrets masked.
  std::string describe() const;

 private:
  std::map<std::string, std::string> values_;
  std::string file_;
};

}  // namespace quillo
