/*
 * Turns each menu choice into a scene change, showing the loading view before the scene is
 * requested, and shows or hides the information panel.
 */
#include "activities/RA_menu.h"

#include "platform/scene/view.h"

namespace quillo {

void RA_menu::Click_RA1() {
  set_active(loading, true);
  open_scene("AR");
}

void RA_menu::Click_RA2() {
  set_active(loading, true);
  open_scene("AR2");
}

void RA_menu::Click_Snapshot() {
  set_active(loading, true);
  open_scene("snapshot");
}

void RA_menu::GotoMenu() {
  set_active(loading, true);
  open_scene("menu");
}

void RA_menu::CloseInfo() { set_active(info, false); }
void RA_menu::OpenInfo() { set_active(info, true); }

}  // namespace quillo
