#pragma once
// The back key for screens without a record service: steps back through the scenes by build index.

#include "platform/scene/component.h"

namespace quillo {

class SceneControl : public Component {
 public:
  int sceneIndex = 0;

  void Start() override;
  void Update(float dt) override;

  // Where the back key leads from a scene; -1 for nowhere.
  static int back_target(int index);
};

}  // namespace quillo
