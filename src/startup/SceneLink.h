#pragma once
// A control that opens a named scene: the way back to the user picker from the sign-in screens.

#include <string>

#include "platform/scene/component.h"

namespace quillo {

class SceneLink : public Component {
 public:
  void Open(std::string scene) { open_scene(scene); }
};

}  // namespace quillo
