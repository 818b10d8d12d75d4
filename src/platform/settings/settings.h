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
inline constexpr const char* pictures_folder = "pictures_folder";  // empty: the desktop's pictures folder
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
  // "key=value" lines for the log, with secrets masked.
  std::string describe() const;

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace quillo
