#include "app/scene_table.h"

namespace quillo {

std::vector<SceneEntry> scene_table() {
  // The main menu's back-key rule steps back to build indices 3 ("menu") and 8 ("AR-menu").
  static const char* const names[] = {"start",       "intro",         "select_users", "menu",     "myvocabulary",
                                      "classroomObjects", "windowtotheworld", "AR2",   "AR-menu",  "AR",
                                      "checkpoints", "settings",      "snapshot",     "login",    "login_intro"};
  std::vector<SceneEntry> out;
  int index = 0;
  for (const char* n : names) out.push_back({n, index++, std::string("scenes/") + n + ".json"});
  return out;
}

}  // namespace quillo
