/*
 * Registers FunctionsClass with a Registry under string names, in one chained call that passes
 * pointers to its members and neither creates an object nor runs an operation.
 */
#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"

namespace quillo {

void register_state(Registry& r) {
  // Each string is independent of its member pointer, so renaming a member in C++ leaves the
  // registered name unchanged. The cast on ShowMsg selects the form that takes a std::string by
  // value and returns void; another overload would need its own entry.
  r.add<FunctionsClass>("FunctionsClass")
      .ref("popUp_Box", &FunctionsClass::popUp_Box)
      .ref("loading", &FunctionsClass::loading)
      .value("AccountURL", &FunctionsClass::AccountURL)
      .value("AccountURL_Load", &FunctionsClass::AccountURL_Load)
      .op("Save", &FunctionsClass::Save)
      .op("Load", &FunctionsClass::Load)
      .op("GetUsers", &FunctionsClass::GetUsers)
      .op("LimpaDados", &FunctionsClass::LimpaDados)
      .op("AcertoMatriculaEmail", &FunctionsClass::AcertoMatriculaEmail)
      .op("LoadData_User", &FunctionsClass::LoadData_User)
      .op("SaveDataFromUser", &FunctionsClass::SaveDataFromUser)
      .op("ShowMsg", static_cast<void (FunctionsClass::*)(std::string)>(&FunctionsClass::ShowMsg))
      .op("Ok_msgClick", &FunctionsClass::Ok_msgClick)
      .op("Ok_cancelClick", &FunctionsClass::Ok_cancelClick)
      .op("ChangeTimer", &FunctionsClass::ChangeTimer)
      .op("Cancelar", &FunctionsClass::Cancelar);
}

}  // namespace quillo
