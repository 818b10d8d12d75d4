/*
 * Supplies the engine's canvas settings and the list of scenes, each numbered by its place in one
 * array.
 */
#include "app/scene_table.h"

namespace quillo {

EngineConfig app_engine_config() {
  EngineConfig c;
  c.reference_canvas = {1536, 2048};
  c.tablet_widths = {1024, 2048, 1536, 768, 2224, 1668};
  return c;
}

std::vector<SceneEntry> scene_table() {
  // The main menu's back-key rule steps back to build indices 3 ("menu") and 8 ("AR-menu").
  static const char* const names[] = {"start",       "intro",         "select_users", "menu",     "myvocabulary",
                                      "classroomObjects", "windowtotheworld", "AR2",   "AR-menu",  "AR",
                                      "checkpoints", "settings",      "snapshot",     "login",    "login_intro"};
  std::vector<SceneEntry> out;
  // A name inserted or moved shifts the indices after it: "menu" is fourth, so it gets 3 and
  // "scenes/menu.json".
  int index = 0;
  for (const char* n : names) out.push_back({n, index++, std::string("scenes/") + n + ".json"});
  return out;
}

}  // namespace quillo
