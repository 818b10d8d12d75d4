#include "platform/settings/settings.h"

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
  values_[setting::pictures_folder] = "";
}

bool Settings::load_file(const std::string& path, Log* log) {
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
    if (!values_.count(k)) {
      if (log) log->line("settings: unknown key \"" + k + "\" in " + path + " ignored");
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
  return it == values_.end() ? std::string() : it->second;
}

void Settings::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

bool Settings::is_secret(const std::string& key) const { return key == setting::form_hash; }

std::string Settings::describe() const {
  std::ostringstream out;
  for (const auto& [k, v] : values_) out << k << "=" << (is_secret(k) ? std::string("(set, hidden)") : v) << "\n";
  return out.str();
}

}  // namespace quillo
