#pragma once
// The first scene: gives the app one second to come up, then opens the splash.

#include <string>

#include "platform/scene/component.h"

namespace quillo {

class initial : public Component {
 public:
  std::string nextScene = "intro";
  bool obbisok = false;

  void Update(float dt) override;
  Step CheckSetUp();
  void StartApp();
};

}  // namespace quillo
