#pragma once
// The second AR activity: a tutorial with a hand hint, then the camera view with the target.
// AR2Behaviour keeps the activity's game hidden behind its own tutorial layer until closed.

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

class Ar2_script : public Component {
 public:
  View* turorial_grp = nullptr;
  View* mao_grp = nullptr;
  View* ImageTarget = nullptr;
  View* ARcamera = nullptr;
  View* loading = nullptr;
  View* Game = nullptr;  // set by the layout; no operation uses it
  FunctionsClass* Functions = nullptr;

  void Start() override;
  void click_close();
  void GotoMenu();
  void GotoARMenu();
};

class AR2Behaviour : public Component {
 public:
  View* canvasTutorial = nullptr;
  View* game = nullptr;

  void Start() override;
  void CloseTutorial();
};

}  // namespace quillo
