#pragma once
// The lesson's eight external pages: settings under "lesson_links", by the operation that opens
// each one.

#include <string>
#include <string_view>

namespace quillo {

class Settings;

// The operations that open a page, in the order the lesson lists them.
inline constexpr const char* kLessonLinkOps[] = {"Act1GOTOLINK", "GOTOLINK_001", "OpenLink_t2",    "GOTOLINK_Act3",
                                                 "OpenLink1",    "OpenLink2",    "OpenLink3",      "aVideoRedirect"};

std::string lesson_link(const Settings& settings, std::string_view op);
// Only web pages are handed to the browser: no files, no app schemes.
bool is_web_link(std::string_view url);

}  // namespace quillo
