#pragma once
// The e-mail sign-in: the student types the part of the school e-mail before the "@", the screen
// appends the school's domain and asks the school server whether it knows the address.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;
class View;

class login_intro : public Component {
 public:
  // The account-check answer. Every member may be missing; "email" is the one compared.
  struct MyClass {
    std::optional<std::string> name;
    std::optional<std::string> full_name;
    std::optional<std::string> course_name;
    std::optional<std::string> email;
  };

  View* loading = nullptr;
  View* tela_inicial = nullptr;
  View* tela2 = nullptr;
  View* email = nullptr;  // text input: the part before the "@"
  std::string txt_email;
  FunctionsClass* Functions = nullptr;
  std::string AccountURL;  // empty: the school server's account check
  View* grp_options = nullptr;
  // Shown after an accepted address: the way on to the menu.
  View* grp_continuar = nullptr;
  // Shows the configured domain after the input.
  View* dominio = nullptr;
  View* btn_entrar = nullptr;  // the form's sign-in control; quiet once an address is accepted

  void Awake() override;
  void Start() override;

  void GotoTelaInicial();
  void GotoTela2();
  void GotoVorna();
  void ValidaCampos();
  Step checkAccount();
  void GotoLogin();
  // Loads the student's report from the school server, writes the record and opens the menu.
  void Continuar();

  // Why a check did not sign the student in, as the child is told it.
  enum class Refusal { empty, no_connection, server_error, unknown, mismatch, unreadable };
  struct Words {
    std::string say;   // what went wrong, Portuguese first
    std::string next;  // what to do
  };
  // The child's words for a refusal of what was typed. A typing slip (an "@" of its own, a
  // space, a sign no address holds) is named for what it is, whatever the server said.
  static Words words_for(Refusal why, const std::string& typed, const std::string& suffix);

 private:
  void refuse(const char* message, Refusal why, const std::string& typed);
  std::string typed_;  // what the student typed for the check that runs
  void quiet_sign_in(bool quiet);
};

void from_json(const nlohmann::json& j, login_intro::MyClass& c);

}  // namespace quillo
