/*
 * Shows or hides a view looked up by its path, and logs a path that matches no view.
 */
#include "window_world/PanelControls.h"

#include "platform/scene/scene.h"
#include "platform/scene/view.h"

namespace quillo {

View* PanelControls::target(const std::string& path) const {
  View* v = scene().find(path);
  if (!v) log("<quillo>PanelControls: no view " + path);
  return v;
}

void PanelControls::Show(std::string path) { set_active(target(path), true); }
void PanelControls::Hide(std::string path) { set_active(target(path), false); }

}  // namespace quillo
