#include "startup/Settings.h"

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "state/message_box.h"
#include "state/progress_notes.h"

namespace quillo::startup {

void Settings::Start() {
  const DataModel& m = DataModel::instance();
  set_text(app_version, "Quillo version: " + (services().device->version()));
  log("Em->" + shown(m.email));
  log("Ma->" + shown(m.matricula));
  log("Ma->" + std::to_string(text::length(shown(m.matricula))));

  const std::string suffix = services().settings->get(setting::email_domain_suffix);
  const std::string& matricula = shown(m.matricula);
  const std::string& email = shown(m.email);
  std::string user;
  if (m.matricula && text::length(matricula) > 1 && matricula != "NULL") {
    user = "User: " + matricula;
  } else if (m.email && text::ends_with(email, suffix)) {
    // Only a trailing suffix is the school's domain; the e-mail sign-in appends it there.
    user = "User: " + text::drop_last(email, text::length(suffix));
    log("EMAIL FICOU: " + user);
  } else {
    user = "User: " + email;
  }
  set_text(txt_tmp, user);
  set_active(convidado, user == "User: ");
  if (!txt_tmp) log("<quillo>Settings: no user label (txt_tmp) on this screen");
  show_sounds(services().settings->get_bool(setting::ui_sounds, true));
}

void Settings::show_sounds(bool on) {
  if (!sons) return;
  if (View* track = sons->find("chave"); track && track->image)
    track->image->color = Color::hex(on ? 0x1E7D46 : 0x8A8F9C);
  if (View* knob = sons->find("chave/bola")) knob->position.x = on ? 45.f : -45.f;
  set_text(sons->find("estado"), on ? "Ligados · On" : "Desligados · Off");
  if (View* icon = sons->find("icon"); icon && icon->image) icon->image->emoji = on ? "🔊" : "🔇";
}

void Settings::AlternaSons() {
  quillo::Settings& settings = *services().settings;
  const bool on = !settings.get_bool(setting::ui_sounds, true);
  settings.set_bool(setting::ui_sounds, on);
  show_sounds(on);
  std::string error;
  if (!settings.store(setting::ui_sounds, &error)) {
    // The switch still holds for this run of the app.
    log("<quillo>Settings: ui_sounds not saved: " + error);
    show_toast(*this, "Não deu para guardar a escolha. · Could not save the choice.");
    play_ui_sound(*this, UiSound::try_again);
    return;
  }
  log("<quillo>Settings: ui_sounds=" + std::string(on ? "true" : "false"));
  show_toast(*this, on ? "Sons ligados · Sounds on" : "Sons desligados · Sounds off");
  play_ui_sound(*this, UiSound::success);  // heard only when the sounds were just turned on
}

void Settings::DeleteFnc() {
  const Text id = user_id(DataModel::instance());
  meu_id = shown(id);
  // The id becomes a file name only through the record service's rule, so the path stays in
  // the data folder whatever the id holds.
  filePath = record_path_in(services().files.get(), id);
  notesPath = services().files->data_path(progress_notes_file(id));
  AskUser("Seus dados de usuário serão perdidos, tem certeza que deseja prosseguir?");
  // The question stays in the box's text child; the child reads it in both languages.
  if (!popUp_Box || !popUp_Box->active()) return;
  View* say = popUp_Box->child(message_box::kSay);
  if (!say || !say->text) return;
  say->text->text = "Seus dados vão ser apagados deste aparelho. · Your data will be deleted from this device.";
  say->set_active(true);
  set_active(popUp_Box->child(message_box::kText), false);
}

void Settings::AskUser(std::string msg) {
  log("<quillo>Open popup...");
  if (!popUp_Box) {
    log("<quillo>Settings: no confirmation box (popUp_Box) on this screen");
    return;
  }
  View* label = popUp_Box->child(message_box::kText);
  if (!label || !label->text) {
    log("<quillo>Settings: popUp_Box " + popUp_Box->path() + " has no text in its child 5");
    return;
  }
  popUp_Box->set_active(true);
  label->text->text = msg;
  // A question of its own shows its own text; DeleteFnc gives the child's words after this.
  label->set_active(true);
  set_active(popUp_Box->child(message_box::kSay), false);
}

void Settings::OK_clicked() {
  Files* files = &services().files.get();
  if (filePath.empty() || !files->exists(filePath)) {
    log("<quillo>File não existe...");
    return;
  }
  std::string error;
  if (!files->remove(filePath, &error)) {
    log("<quillo>File not deleted: " + filePath + ": " + error);
    return;
  }
  // The notes go with the record: a later user given the same id must not start with them.
  if (!notesPath.empty() && files->exists(notesPath) && !files->remove(notesPath, &error))
    log("<quillo>Settings: progress notes not deleted: " + notesPath + ": " + error);
  if (Functions) Functions->LimpaDados();
  else log("<quillo>Settings: no record service, the app state is not cleared");
  log("<quillo>File deleted!");
  open_scene("intro");
}

void Settings::LogoutFnc() {
  if (Functions) Functions->LimpaDados();
  else log("<quillo>Settings: no record service, the app state is not cleared");
  open_scene("intro");
}

void Settings::VoltaItens() { open_scene("menu"); }

void Settings::FechaPopup() {
  set_active(popUp_Box, false);
}

Step Settings::EnviarProgresso() {
  if (!Functions) {
    log("<quillo>Settings: no record service, the progress cannot be sent");
    co_return;
  }
  if (Functions->upload_running) co_return;  // one upload at a time
  set_active(loading, true);
  const bool sent = co_await Functions->Upload("");
  set_active(loading, false);
  // A failed upload was already shown by the record service in its own message box.
  if (sent) Functions->ShowMsg("Progresso enviado! · Progress sent!", MsgKind::success);
}

}  // namespace quillo::startup
