#pragma once
// The splash: lists the users of the device, reports the launch, and opens the user picker.

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

class intro : public Component {
 public:
  FunctionsClass* Functions = nullptr;
  int array_tamanho = 0;  // only logged

  void Start() override;
  Step PassarTempo();
};

}  // namespace quillo
