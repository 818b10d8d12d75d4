#pragma once
// The first AR activity: an introduction over the screen, then the camera view with the image
// target, and pages of instructions the student steps through.

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

class RA : public Component {
 public:
  View* loading = nullptr;
  View* info_grp = nullptr;
  View* intro3D = nullptr;
  View* TELAS = nullptr;
  View* next_btn = nullptr;
  View* imageTarget = nullptr;
  View* ArCamera = nullptr;
  FunctionsClass* Functions = nullptr;
  int vez = 0;
  int num = 0;

  void Start() override;
  void clickClose();
  void TrocaTela();
  void GotoMenu();
  void Click_RA_menu();
};

}  // namespace quillo
