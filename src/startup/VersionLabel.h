#pragma once
// Shows the app's version in small print on the start-up screens.

#include "platform/scene/component.h"

namespace quillo {

class VersionLabel : public Component {
 public:
  View* label = nullptr;
  std::string prefix = "v";
  void Start() override;
};

}  // namespace quillo
