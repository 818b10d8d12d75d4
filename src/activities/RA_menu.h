#pragma once
// The AR menu: the two activities, the snapshot screen, the way back, and an information panel.

#include "platform/scene/component.h"

namespace quillo {

class RA_menu : public Component {
 public:
  View* loading = nullptr;
  View* info = nullptr;

  void Click_RA1();
  void Click_RA2();
  // The snapshot screen has no other way in.
  void Click_Snapshot();
  void GotoMenu();
  void CloseInfo();
  void OpenInfo();
};

}  // namespace quillo
