#pragma once
// The user picker: one button per user record on the device; tapping one reads that record and
// opens the main menu. Also leads to the sign-in screens and straight to the menu.

#include <array>
#include <string>

#include "platform/scene/component.h"
#include "state/DataModel.h"

namespace quillo {

class FunctionsClass;
class View;
struct ViewTemplate;

class selectusers : public Component {
 public:
  FunctionsClass* Functions = nullptr;
  View* loading = nullptr;
  View* UserList = nullptr;  // vertical scroll list; child 0 is the content area
  std::array<View*, kMaxUsers> users{};
  const ViewTemplate* Modelo_user = nullptr;  // child 0 of the template carries the caption
  int array_tamanho = 0;
  std::string me;
  // Shown instead of the list when the device has no users yet.
  View* vazio = nullptr;

  void Start() override;

  void chamaUser(int i);
  void GotoLogin();
  void GotoMenu();

  // Content height for n users: a 2048-unit page per six users plus the first screen.
  static float content_height(int n);
  // What a button shows for a user id: the id without the e-mail domain, cut at 25 characters.
  static std::string caption_for(const std::string& me);

 private:
  void BuildList();
  // Tells the student of the records set aside as damaged, once.
  void TellKeptAside();
  static void dress_card(View& card, const std::string& name);
};

}  // namespace quillo
