/*
 * Looks up a lesson page's address in the settings by operation name and tests whether an address
 * may go to the browser.
 */
#include "window_world/lesson_links.h"

#include <cctype>

#include "platform/settings/settings.h"

namespace quillo {

std::string lesson_link(const Settings& settings, std::string_view op) {
  return settings.get(std::string(setting::lesson_links_prefix) + std::string(op));
}

bool is_web_link(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t k = 0; k < scheme.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(url[k])) != scheme[k]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // Spaces, control characters and DEL are refused anywhere in the address.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace quillo
