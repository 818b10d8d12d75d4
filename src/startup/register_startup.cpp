/*
 * Ties the start-up component classes to the names that screen layouts use for them. Each entry
 * registers a class under a string, and most then bind member names to views, other components,
 * plain values or callable operations. The quoted names are the contract: a C++ member can be
 * renamed freely, while a changed string breaks whatever refers to it. Start and Update are not
 * bound, as they are overrides of Component.
 */
#include "platform/scene/registry.h"
#include "startup/SceneControl.h"
#include "startup/Settings.h"
#include "startup/SceneLink.h"
#include "startup/VersionLabel.h"
#include "startup/initial.h"
#include "startup/intro.h"
#include "startup/menu.h"
#include "startup/menu_progress.h"
#include "state/FunctionsClass.h"

namespace quillo {

void register_startup(Registry& r) {
  // Both operations open nextScene, CheckSetUp after one second and StartApp at once. Setting
  // obbisok to true beforehand keeps Update from starting the wait by itself.
  r.add<initial>("initial").value("nextScene", &initial::nextScene).value("obbisok", &initial::obbisok)
      .op("CheckSetUp", &initial::CheckSetUp).op("StartApp", &initial::StartApp);
  r.add<SceneLink>("SceneLink").op("Open", &SceneLink::Open);
  r.add<VersionLabel>("VersionLabel").ref("label", &VersionLabel::label).value("prefix", &VersionLabel::prefix);

  // Functions points to another component and not to a view, so it is bound with component and the
  // name of the wanted type.
  r.add<intro>("intro")
      .component("Functions", &intro::Functions, "FunctionsClass")
      .value("array_tamanho", &intro::array_tamanho)
      .op("PassarTempo", &intro::PassarTempo);

  // A starting i outside 1 to 4 finds no button for that turn and then recovers: 0 goes on to 1,
  // and 9 wraps to 1.
  r.add<menu>("menu")
      .ref("btn1", &menu::btn1)
      .ref("btn2", &menu::btn2)
      .ref("btn3", &menu::btn3)
      .ref("btn4", &menu::btn4)
      .ref("loading", &menu::loading)
      .value("countdown", &menu::countdown)
      .value("i", &menu::i)
      .op("ZerarTimer", &menu::ZerarTimer)
      .op("Govocabulary", &menu::Govocabulary)
      .op("GoWindowtotheWorld", &menu::GoWindowtotheWorld)
      .op("GotoRA", &menu::GotoRA)
      .op("GotoCheckpoints", &menu::GotoCheckpoints)
      .op("GotoSettings", &menu::GotoSettings)
      .op("RemoveLoad", &menu::RemoveLoad);

  r.add<menu_progress>("menu_progress")
      .ref("greeting", &menu_progress::greeting)
      .ref("greeting_en", &menu_progress::greeting_en)
      .ref("mascot", &menu_progress::mascot)
      .ref("vocabulary", &menu_progress::vocabulary)
      .ref("world", &menu_progress::world)
      .ref("ar", &menu_progress::ar)
      .ref("checkpoints", &menu_progress::checkpoints);

  r.add<SceneControl>("SceneControl");

  // The namespace is required, since the app's configuration class is also called Settings.
  // notesPath is not bound, so unlike filePath it cannot be set by name.
  r.add<startup::Settings>("Settings")
      .ref("txt_tmp", &startup::Settings::txt_tmp)
      .ref("app_version", &startup::Settings::app_version)
      .ref("convidado", &startup::Settings::convidado)
      .component("Functions", &startup::Settings::Functions, "FunctionsClass")
      .value("filePath", &startup::Settings::filePath)
      .value("meu_id", &startup::Settings::meu_id)
      .ref("popUp_Box", &startup::Settings::popUp_Box)
      .ref("loading", &startup::Settings::loading)
      .ref("sons", &startup::Settings::sons)
      .op("AlternaSons", &startup::Settings::AlternaSons)
      .op("DeleteFnc", &startup::Settings::DeleteFnc)
      .op("AskUser", &startup::Settings::AskUser)
      .op("OK_clicked", &startup::Settings::OK_clicked)
      .op("LogoutFnc", &startup::Settings::LogoutFnc)
      .op("VoltaItens", &startup::Settings::VoltaItens)
      .op("FechaPopup", &startup::Settings::FechaPopup)
      .op("EnviarProgresso", &startup::Settings::EnviarProgresso);
}

}  // namespace quillo
