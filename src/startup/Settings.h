#pragma once
// The settings screen: version and signed-in user, back to the menu, log-out, deletion of the
// user's record file after a confirmation, and the upload of the user's progress.

#include <string>

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

// Its own namespace: the app's configuration class is quillo::Settings.
namespace startup {

class Settings : public Component {
 public:
  View* txt_tmp = nullptr;      // the signed-in user
  View* app_version = nullptr;  // the app's version
  View* convidado = nullptr;    // "Guest" beside a user label with nobody after it
  FunctionsClass* Functions = nullptr;
  std::string filePath;  // record file to delete, chosen by DeleteFnc
  std::string notesPath;  // the same user's progress notes, deleted with the record
  std::string meu_id;
  View* popUp_Box = nullptr;  // the confirmation box; its text is child 5
  View* loading = nullptr;    // shown while the progress is uploaded
  View* sons = nullptr;       // the interface sounds switch: "chave/bola", "estado" and "icon" inside

  void Start() override;
  void DeleteFnc();
  void AskUser(std::string msg);
  void OK_clicked();
  void LogoutFnc();
  void VoltaItens();
  // Closes the confirmation box without deleting anything.
  void FechaPopup();
  // Uploads the user's progress to the school server and tells how it went.
  Step EnviarProgresso();
  // Turns the interface sounds on or off and keeps the choice in the settings file.
  void AlternaSons();

 private:
  void show_sounds(bool on);
};

}  // namespace startup
}  // namespace quillo
