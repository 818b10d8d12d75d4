#pragma once
// The record service: one instance per scene that reads or writes progress. Saves and loads the
// user record, lists the users of the device, clears the app state, exchanges the progress report
// with the school server, and offers the message box, the activity timer, the back key and
// picture resampling. The exchange's operations are in state/progress_exchange.cpp; the record
// files' names in state/record_files.h.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/picture/picture.h"
#include "platform/scene/component.h"
#include "state/DataModel.h"
#include "state/message_box.h"
#include "state/record/PlayerData.h"
#include "state/record_files.h"

namespace quillo {

class Files;
class HttpRequest;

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
  // The screen's loading cover, when it has one. A message is never left under it, and a
  // request that stays out gets the cover's cancel control, its child "btn_cancelar".
  View* loading = nullptr;
  // How the last Load ended: no record found (or none that could be read now), the record
  // read, or a damaged record set aside.
  enum class LoadOutcome { none, read, set_aside };
  LoadOutcome last_load = LoadOutcome::none;
  // False when the last Save could not write the record.
  bool last_save_ok = true;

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

  void ShowMsg(std::string msg);  // a notice
  // Errors carry one line of what to do next; the message itself stays as given. `say` is
  // what the child reads in its place, both languages (the message stays in the box's text
  // child and the log).
  void ShowMsg(std::string msg, MsgKind kind, std::string next = {}, std::string say = {});
  void Ok_msgClick();
  void Ok_cancelClick();
  void ChangeTimer();
  // Ends every request of this screen that is still out, as failed: bound to the cancel
  // control of the loading cover.
  void Cancelar();

  // Watches a request of this screen: still out after kCancelAfter seconds, it gets the
  // loading cover's cancel control. The request itself keeps no time limit.
  void offer_cancel(const std::shared_ptr<HttpRequest>& request);
  static constexpr double kCancelAfter = 10;
  bool message_shown() const;

  // A student the device has no record of starts from the initial app state, keeping the
  // device's user list, the identity just given, the signed-in flag and the packaged category
  // file: nothing of the student before carries over.
  static void start_new_user(DataModel& m);
  // What the picker tells about records set aside, naming each.
  static std::string kept_aside_notice(const std::vector<std::pair<std::string, std::string>>& kept);

  static constexpr const char* kMsgNotSaved =
      "Não foi possível salvar seu progresso neste aparelho. Ele continua aberto no app; tente de novo mais tarde. "
      "· Your progress could not be saved on this device. It is still open in the app; try again later.";
  static constexpr const char* kMsgNobodySignedIn =
      "Ninguém entrou no app: escolha ou adicione um aluno para enviar o progresso. · Nobody is signed in: pick or "
      "add a student to send progress.";

  static Picture ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight);

  // The record file of `id` in this screen's data folder (state/record_files.h names the files).
  std::string record_path(const Text& id) const;
  // The same as the free functions of state/record_files.h, under the record service's name.
  static Text user_id(const DataModel& m) { return quillo::user_id(m); }
  static std::string record_file_name(const Text& id) { return quillo::record_file_name(id); }

  // The report paths on the school server's host.
  static constexpr const char* kReportSavePath = "/telvo_app/quillo/save_data.php";
  static constexpr const char* kReportLoadPath = "/telvo_app/quillo/load_user2.php";

 private:
  Step OfferCancel(std::shared_ptr<HttpRequest> req);
  Step OpenWhenMessageClosed(std::string scene);
  std::vector<std::weak_ptr<HttpRequest>> watched_;
};

}  // namespace quillo
