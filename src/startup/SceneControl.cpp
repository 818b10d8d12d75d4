#include "startup/SceneControl.h"

#include "platform/scene/scene.h"

namespace quillo {

int SceneControl::back_target(int index) {
  // The area screens return to the menu (3), the AR activities to the AR menu (8).
  switch (index) {
    case 4:
    case 6:
    case 8:
    case 10: return 3;
    case 7:
    case 12: return 8;
    case 0: return -1;
    default: return index - 1;
  }
}

void SceneControl::Start() { sceneIndex = scene().build_index(); }

void SceneControl::Update(float) {
  if (!back_key_down()) return;
  const int target = back_target(sceneIndex);
  if (target >= 0) open_scene(target);
}

}  // namespace quillo
