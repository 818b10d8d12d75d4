#pragma once
// The snapshot screen: three pages with titles, a control that saves the whole screen to the
// gallery, and the second AR activity's two exits.

#include <string>

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

class Photo_scene : public Component {
 public:
  View* loading = nullptr;
  View* telas_grp = nullptr;
  View* title = nullptr;
  FunctionsClass* Functions = nullptr;
  int vez = 0;
  // Where the screenshot facility files the captures.
  std::string album = "Quillo";

  void Start() override;
  void ClickNEXT();
  void TakeAShot();
  void main_menu();
  void back_menu();

 private:
  Step capture_after_frame();
  // Tells the child why nothing was saved, in both languages.
  void refuse(const std::string& why);
  View* page(int k) const;
  View* title_of(int k) const;
};

}  // namespace quillo
