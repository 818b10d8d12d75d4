#pragma once
// The main menu: four area buttons that take turns in an attention animation, and the controls
// that open the areas and the settings.

#include "platform/scene/component.h"

namespace quillo {

class menu : public Component {
 public:
  View* btn1 = nullptr;
  View* btn2 = nullptr;
  View* btn3 = nullptr;
  View* btn4 = nullptr;
  View* loading = nullptr;
  float countdown = 0;  // seconds since the last attention animation began
  int i = 1;            // the button animated next: 1 → btn1, 2 → btn4, 3 → btn2, 4 → btn3

  void Start() override;
  void Update(float dt) override;
  Step ZerarTimer(int id);

  void Govocabulary();
  void GoWindowtotheWorld();
  void GotoRA();
  void GotoCheckpoints();
  void GotoSettings();
  Step RemoveLoad();

 private:
  View* button(int id) const;
  void set_go(int id, int value);
  void leave(const char* event, const char* scene_name, bool remove_load);
};

}  // namespace quillo
