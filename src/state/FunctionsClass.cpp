/*
 * Moves the user's record between the app state and its file, and gives screens a message box, a
 * timer and a way to cancel requests. Save and Load derive the path from the user id in the app
 * state, so the id must be in place before either is called; GetUsers goes the other way and turns
 * file names back into ids. The outcomes stay in last_save_ok and last_load for the caller to
 * check. Requests handed to offer_cancel are watched weakly, and Cancelar stops those still
 * running.
 */
#include "state/FunctionsClass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/message_box.h"
#include "state/record/nrbf.h"
#include "state/record_files.h"
#include "state/resample.h"

namespace quillo {

namespace {

// The listing takes the id from 9 characters after where the prefix starts.
constexpr size_t kPrefixLength = 9;

DataModel& app() { return DataModel::instance(); }

std::string decimal(int32_t v) { return std::to_string(v); }

// A text is valid when sanitizing leaves it unchanged.
bool valid_utf8(std::string_view s) { return text::sanitize(s) == s; }

// Halfway goes to the even neighbour, whatever rounding mode the process runs under.
int round_half_even(float x) {
  // Above one half goes up and below goes down; at exactly one half the even neighbour wins, so
  // 2.5 gives 2 and 3.5 gives 4.
  const float low = std::floor(x);
  const float frac = x - low;
  float r = low;
  if (frac > 0.5f || (frac == 0.5f && std::fmod(low, 2.f) != 0.f)) r = low + 1.f;
  // The negated test also catches NaN. Both limits are checked before the cast, because converting
  // a float outside the range of int is undefined.
  if (!(r > static_cast<float>(INT_MIN))) return INT_MIN;
  if (r >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

}  // namespace

std::string FunctionsClass::record_path(const Text& id) const { return record_path_in(*services().files, id); }

// ---- Lifecycle ----

void FunctionsClass::Awake() {
  const std::string host = services().settings->get(setting::school_server_host);
  // An address already set on the component wins; the host setting only fills an empty one.
  if (AccountURL.empty()) AccountURL = host + kReportSavePath;
  if (AccountURL_Load.empty()) AccountURL_Load = host + kReportLoadPath;
}

void FunctionsClass::Update(float dt) {
  if (back_key_down()) open_scene("menu");
  if (StartCount) {
    myTimer += dt;
    // myTimer keeps the fractions, so rounding here does not add up to an error over many frames.
    MeuTimer = round_half_even(myTimer);
  }
}

// ---- Records ----

void FunctionsClass::Save(std::string scene) {
  DataModel& m = app();
  log("<quillo>TENHO EMAIL: " + shown(m.email));
  log("<quillo>TENHO MATRICULA: " + shown(m.matricula));
  const Text id = user_id(m);
  meu_id = shown(id);
  const std::string path = record_path(id);
  log("VAMOS SALVAR OS DADOS!! >" + path);
  log(">>>>>>>> MV FEITAS: " + decimal(m.mv_feitas));

  const PlayerData record = from_app_state(m);
  log("<quillo>SAVE DATa...");
  log(shown(m.PlayerCards_Array));
  // The record is replaced whole or not at all; on a failure the old file stays as it was and
  // the app state still holds everything, so the next Save writes it.
  std::string error;
  bool written = false;
  // An exception while the record is built or written fills error just as a failed write does, so
  // both are reported by the same branch below.
  try {
    written = services().files->write_atomic(path, write_record(record), &error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  last_save_ok = written;
  if (!written) {
    log("<quillo>ERRO ao salvar: " + error);
    ShowMsg(kMsgNotSaved, MsgKind::error, "Verifique o espaço livre do aparelho. · Check the device has free space.");
  }
  log("<quillo>=====================================");

  // An empty scene means save and stay on this screen.
  if (scene.empty()) return;
  // The student reads why the progress was not saved before the screen moves on.
  if (!written && message_shown()) StartCoroutine(OpenWhenMessageClosed(std::move(scene)));
  else open_scene(scene);
}

Step FunctionsClass::OpenWhenMessageClosed(std::string scene) {
  co_await until([this] { return !message_shown(); });
  open_scene(scene);
}

void FunctionsClass::Load() {
  DataModel& m = app();
  const Text id = user_id(m);
  meu_id = shown(id);
  const std::string path = record_path(id);
  log("<quillo>LOAD no FILE: " + path);
  // Set first, so the early returns for a file that is missing, irregular or cannot be read all
  // report none.
  last_load = LoadOutcome::none;

  const Files& files = *services().files;
  if (!files.exists(path)) return;
  if (!files.is_file(path)) {
    log("<quillo>LOAD ignorado: " + path + " is not a regular file");
    return;
  }
  std::string error;
  const auto bytes = services().files->read(path, &error);
  if (!bytes) {
    log("<quillo>LOAD falhou: " + error);
    return;
  }
  RecordReadResult record = read_record(*bytes);
  if (!record) {
    // Kept aside under a name the listing does not pick up, so no later Save overwrites it.
    log("<quillo>Registro ILEGIVEL: " + path + ": " + record.error());
    std::string aside = path + ".damaged";
    // Tries .damaged, then .damaged.1 up to .damaged.1000.
    for (int n = 1; services().files->exists(aside) && n <= 1000; ++n) aside = path + ".damaged." + std::to_string(n);
    // The loop may have ended at its limit and not at a free name. Renaming then could replace a
    // record set aside earlier, so the file stays where it is.
    if (services().files->exists(aside)) {
      log("<quillo>Registro ILEGIVEL mantido em " + path + ": no free name to move it to");
    } else if (!services().files->rename(path, aside, &error)) {
      log("<quillo>Registro ILEGIVEL mantido em " + path + ": " + error);
    } else {
      log("<quillo>Registro ILEGIVEL guardado como " + aside);
      last_load = LoadOutcome::set_aside;
      // Queued only after the rename succeeded, so the notice names a file that was really moved.
      m.kept_aside.emplace_back(meu_id, Files::name_of(aside));
    }
    return;
  }
  // The app state takes the record only once it has been decoded in full, so a failed load cannot
  // mix two users' data.
  to_app_state(record.value(), m);
  m.logado = true;
  last_load = LoadOutcome::read;
  log("<quillo>PEGUEI OS DADOS: " + shown(m.matricula));
  log(shown(m.PlayerCards_Array));
}

void FunctionsClass::GetUsers() {
  DataModel& m = app();
  log("<quillo>ENTREI NO GET USERS...");
  const std::string prefix = shown(m.projectName);
  for (const std::string& path : services().files->list(services().files->data_dir())) {
    if (!text::ends_with(path, kRecordFileSuffix)) continue;
    if (!services().files->is_file(path)) continue;
    // i is the next free slot in users; testing it before the store below keeps the index within
    // the array.
    if (i >= kMaxUsers) {
      log("<quillo>GET USERS: more than " + std::to_string(kMaxUsers) + " record files, the rest are not listed");
      break;
    }
    const std::string name = Files::name_of(path);
    // The steps below cut the path by characters, and the result becomes an id that is shown and
    // logged, so a malformed name is dropped here.
    if (!valid_utf8(name)) {
      log("<quillo>GET USERS: skipped a file name that is not valid UTF-8: " + text::sanitize(name));
      continue;
    }
    log(path);
    log(std::to_string(text::length(path)));
    log("<quillo>ANDROID");
    log("<quillo>" + path);
    const size_t a = text::find(path, prefix);
    if (a == std::string::npos) continue;
    log("<quillo>ACHEI INDEX = " + std::to_string(a));
    // With the default prefix "userinfo_", which is 9 characters long, a file named userinfo_ana
    // plus a four-character ending leaves 7 characters here, and dropping the last 4 gives "ana".
    meuArquivo = text::substr(path, a + kPrefixLength);
    const size_t length = text::length(meuArquivo);
    // Four characters come off the end below, so anything shorter than 5 would leave an empty id.
    if (length < 5) {
      log("<quillo> Arquivo INVALIDO!!!");
      continue;
    }
    log("<quillo> Arquivo OK!");
    log("<quillo>>" + meuArquivo + "==>" + std::to_string(length));
    // The id cut from the name is only a candidate: listed_id also gets the path, and its answer
    // is what is listed.
    splitString = listed_id(*services().files, path, text::drop_last(meuArquivo, 4));
    log("<quillo>>" + splitString + "<");
    m.users[static_cast<size_t>(i)] = splitString;
    ++i;
  }
}

// Clears the signed-in user and the user list but leaves projectName, totFiles, DB_Array, the
// click counts and kept_aside alone. matricula and my_photo become empty texts, while email and
// PlayerCards_Array become absent, which is a different value.
void FunctionsClass::LimpaDados() {
  DataModel& m = app();
  m.id_list = 0;
  m.localidade = 0;
  m.ultima_rotacao = 0;
  m.matricula = std::string();
  m.my_photo = std::string();
  m.email.reset();
  m.PlayerCards_Array.reset();
  m.logado = false;
  m.ww_selo1 = m.ww_selo2 = m.ww_selo3 = m.ww_selo4 = false;
  m.ww_feitas = m.ww_total = m.ww_tempoA = m.ww_tempoB = m.ww_tempoC = m.ww_tempoD = 0;
  m.ar_feitas = m.ar_total = m.ar_tempoA = m.ar_tempoB = 0;
  m.mv_feitas = m.mv_total = 0;
  for (int c = 0; c < kCategories; ++c) m.mv_tempo(c) = 0;
  for (Text& u : m.users) u.reset();
}

// ---- Message box, timer, pictures ----

void FunctionsClass::ShowMsg(std::string msg) { ShowMsg(std::move(msg), MsgKind::notice); }

void FunctionsClass::ShowMsg(std::string msg, MsgKind kind, std::string next, std::string say) {
  log("MESSAGE: " + msg);
  if (!popUp_Box) {
    log("<quillo>MESSAGE not shown: no popUp_Box panel");
    return;
  }
  // The label is checked before the box is activated, so a panel without its text child is logged
  // and stays closed instead of opening without the message.
  View* label = popUp_Box->child(message_box::kText);
  if (!label || !label->text) {
    log("<quillo>MESSAGE not shown: popUp_Box " + popUp_Box->path() + " has no text in its child 5 (children: " +
        std::to_string(popUp_Box->child_count()) + ")");
    return;
  }
  popUp_Box->set_active(true);
  label->text->text = msg;
  style_message_box(*popUp_Box, kind, next, say);
  // The cover is drawn over the box and takes its taps.
  set_active(loading, false);
}

// A box hidden through one of its parents counts as closed too, which also lets
// OpenWhenMessageClosed go on.
bool FunctionsClass::message_shown() const { return popUp_Box && popUp_Box->active_in_hierarchy(); }

void FunctionsClass::Ok_msgClick() {
  if (!popUp_Box) {
    log("<quillo>MESSAGE box not closed: no popUp_Box panel");
    return;
  }
  popUp_Box->set_active(false);
}

void FunctionsClass::Ok_cancelClick() { Ok_msgClick(); }

void FunctionsClass::ChangeTimer() {
  // Stopping leaves myTimer and MeuTimer readable; the next start counts from 0 again.
  if (StartCount) {
    StartCount = false;
  } else {
    myTimer = 0;
    StartCount = true;
  }
}

// ---- Waiting for the school ----

void FunctionsClass::offer_cancel(const std::shared_ptr<HttpRequest>& request) {
  if (!request) return;
  // Finished and destroyed requests are dropped first, so the list does not grow over a long
  // session. The expiry test must come before lock(), which would otherwise give a null pointer.
  std::erase_if(watched_, [](const std::weak_ptr<HttpRequest>& w) { return w.expired() || w.lock()->done(); });
  watched_.push_back(request);
  StartCoroutine(OfferCancel(request));
}

Step FunctionsClass::OfferCancel(std::shared_ptr<HttpRequest> req) {
  // The request is held by value, so it stays alive across the waits. A request that is done
  // before kCancelAfter has passed never brings up the cancel control.
  co_await seconds(kCancelAfter);
  View* control = loading ? loading->find("btn_cancelar") : nullptr;
  if (req->done() || !control) co_return;
  control->set_active(true);
  co_await request(req);
  // The control is shared by all watched requests: if one finishes while another is still running,
  // it stays visible, and the wait of the last one hides it.
  const bool others_out = std::any_of(watched_.begin(), watched_.end(), [](const std::weak_ptr<HttpRequest>& w) {
    const auto r = w.lock();
    return r && !r->done();
  });
  if (!others_out) control->set_active(false);
}

void FunctionsClass::Cancelar() {
  for (const std::weak_ptr<HttpRequest>& w : watched_) {
    // The lock keeps the request alive while it is logged and cancelled; one that is already done
    // is left alone.
    if (const auto r = w.lock(); r && !r->done()) {
      log("<quillo>Pedido cancelado pelo aluno: " + r->url());
      r->cancel();
    }
  }
  watched_.clear();
  if (View* control = loading ? loading->find("btn_cancelar") : nullptr) control->set_active(false);
}

// ---- New students and records set aside ----

void FunctionsClass::start_new_user(DataModel& m) {
  // Starting from a fresh model gives everything not copied below its initial value, so a field
  // added later is reset without a change here. The identity, the user list and the untold
  // kept_aside notices have to be carried over by hand.
  DataModel fresh;
  fresh.projectName = m.projectName;
  fresh.totFiles = m.totFiles;
  fresh.DB_Array = std::move(m.DB_Array);
  fresh.matricula = std::move(m.matricula);
  fresh.email = std::move(m.email);
  fresh.logado = m.logado;
  fresh.users = std::move(m.users);
  fresh.kept_aside = std::move(m.kept_aside);
  m = std::move(fresh);
}

std::string FunctionsClass::kept_aside_notice(const std::vector<std::pair<std::string, std::string>>& kept) {
  std::string names;
  for (const auto& [id, file] : kept) {
    const std::string item = "\"" + id + "\" (" + file + ")";
    names += (names.empty() ? "" : ", ") + item;
  }
  // The names go into both the Portuguese and the English half, and one selects singular or plural
  // in each. An empty list would give a plural sentence without names, so pass at least one entry.
  const bool one = kept.size() == 1;
  return std::string(one ? "Não foi possível ler o registro " : "Não foi possível ler os registros ") + names +
         (one ? "; ele foi guardado à parte" : "; eles foram guardados à parte") +
         " para o suporte recuperar. · " + (one ? "The record " : "The records ") + names +
         (one ? " could not be read and was kept aside" : " could not be read and were kept aside") +
         " so support can recover " + (one ? "it" : "them") + " with quillo-record dump.";
}

Picture FunctionsClass::ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight) {
  // The quillo:: qualifier selects the free function; without it the call would find this method
  // again and recurse without end.
  return quillo::ResampleAndCrop(source, targetWidth, targetHeight);
}

}  // namespace quillo
