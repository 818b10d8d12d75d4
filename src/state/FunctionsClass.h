#pragma once
// The record service: one instance per scene that reads or writes progress. Saves and loads the
// user record, lists the users of the device, clears the app state, exchanges the progress report
// with the school server, and offers the message box, the activity timer, the back key and
// picture resampling.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/picture/picture.h"
#include "platform/scene/component.h"
#include "state/DataModel.h"
#include "state/record/PlayerData.h"

namespace quillo {

class FunctionsClass : public Component {
 public:
  using PlayerData = quillo::PlayerData;

  // Records.
  std::string meu_id;
  std::string meuArquivo;
  std::string splitString;
  int i = 0;
  // Progress exchange; defaults are built from the school-server host setting in Awake.
  std::string AccountURL;
  std::string AccountURL_Load;
  std::optional<nlohmann::json> ServerArray;
  // Activity timer and message box.
  float myTimer = 0;
  bool StartCount = false;
  int MeuTimer = 0;
  View* popUp_Box = nullptr;
  // How the last upload ended (running while its request is out; ok when the server accepted
  // the report). A step that needs the outcome awaits Upload instead of watching these.
  bool upload_running = false;
  std::optional<bool> last_upload_ok;

  void Awake() override;
  void Update(float dt) override;

  void Save(std::string scene);
  void Load();
  void GetUsers();
  void LimpaDados();

  void AcertoMatriculaEmail();
  void LoadData_User();
  Step LoadDataFromUser();
  Step SaveDataFromUser(std::string scene);
  // The upload itself, for a step that waits for it: true when the server accepted the report.
  // It runs in the awaiting step's time, so that step must not outlive this component.
  Task<bool> Upload(std::string scene);

  void ShowMsg(std::string msg);
  void Ok_msgClick();
  void Ok_cancelClick();
  void ChangeTimer();

  static Picture ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight);

  // The user id: `matricula` when it is not "NULL" and longer than 1 character, else `email`.
  static Text user_id(const DataModel& m);
  // The one way a user id becomes a file name: "userinfo_<id>.dat", with '/', '\', '%' and
  // control characters percent-encoded so the file stays inside the data folder.
  static std::string record_file_name(const Text& id);
  // The id inside a listed file's name part (after the prefix, before ".dat"), decoded.
  static std::string decode_file_id(const std::string& encoded);
  std::string record_path(const Text& id) const;
};

}  // namespace quillo
