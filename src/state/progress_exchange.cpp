// The progress exchange of the record service: the report load and upload with the school
// server. The component is FunctionsClass; these are its operations for the exchange.

#include <charconv>
#include <climits>

#include "platform/http/http_client.h"
#include "platform/json/answer.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/FunctionsClass.h"

namespace quillo {

namespace {

constexpr const char* kAppId = "6";

DataModel& app() { return DataModel::instance(); }

constexpr const char* kCheckConnection = "Confira a internet e tente de novo. · Check the internet and try again.";

std::string decimal(int32_t v) { return std::to_string(v); }

// The answer's values are JSON strings holding a decimal integer: optional '-', digits, within
// int32. A JSON integer number is taken too; anything else (spaces, '+', fractions) is not.
bool report_int(const nlohmann::json& v, int32_t& out) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    const size_t digits_from = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (s.size() == digits_from) return false;
    for (size_t k = digits_from; k < s.size(); ++k)
      if (s[k] < '0' || s[k] > '9') return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT32_MAX)) return false;
    out = static_cast<int32_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto s = v.get<int64_t>();
    if (s < INT32_MIN || s > INT32_MAX) return false;
    out = static_cast<int32_t>(s);
    return true;
  }
  return false;
}

std::string shown_value(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// One counter of the report: answer key → app state field.
struct ReportKey {
  std::string key;
  int32_t DataModel::*field;
  bool required;
};

const std::vector<ReportKey>& report_keys() {
  static const std::vector<ReportKey> keys = [] {
    std::vector<ReportKey> k = {
        {"window-to-the-world_completude_feito", &DataModel::ww_feitas, true},
        {"window-to-the-world_completude_total", &DataModel::ww_total, true},
        {"window-to-the-world_tempo_a", &DataModel::ww_tempoA, false},
        {"window-to-the-world_tempo_b", &DataModel::ww_tempoB, false},
        {"window-to-the-world_tempo_c", &DataModel::ww_tempoC, false},
        {"window-to-the-world_tempo_d", &DataModel::ww_tempoD, false},
        {"augmented-reality_completude_feito", &DataModel::ar_feitas, true},
        {"augmented-reality_completude_total", &DataModel::ar_total, true},
        {"augmented-reality_completude_tempo_a", &DataModel::ar_tempoA, false},
        {"augmented-reality_completude_tempo_b", &DataModel::ar_tempoB, false},
        {"my-vocabulary_completude_feito", &DataModel::mv_feitas, true},
        {"my-vocabulary_completude_total", &DataModel::mv_total, true},
    };
    for (int c = 0; c < kCategories; ++c) {
      std::string letter = DataModel::mv_letter(c);
      for (char& ch : letter) ch = static_cast<char>(ch - 'A' + 'a');
      k.push_back({"my-vocabulary_tempo_" + letter, DataModel::mv_tempo_field(c), false});
    }
    return k;
  }();
  return keys;
}


std::string form_hash(const Services& s) { return s.settings->get(setting::form_hash); }

}  // namespace

void FunctionsClass::AcertoMatriculaEmail() {
  DataModel& m = app();
  if (!m.matricula || m.matricula->empty()) {
    m.matricula = std::string("NULL");
    log("Editei a matricula: " + *m.matricula);
  }
  if (!m.email || m.email->empty()) m.email = std::string("NULL");
}

void FunctionsClass::LoadData_User() { StartCoroutine(LoadDataFromUser()); }

Step FunctionsClass::LoadDataFromUser() {
  DataModel& m = app();
  AcertoMatriculaEmail();
  const Form form = {{"myform_hash", form_hash(services())},
                     {"app_id", kAppId},
                     {"matricula", shown(m.matricula)},
                     {"email", shown(m.email)}};
  log("<quillo>Fazendo POST ->" + shown(m.matricula));
  auto req = services().http->post_form(AccountURL_Load, form);
  offer_cancel(req);
  co_await request(req);
  const HttpResult result = req->result();
  log("RECEBI DO POST: " + result.text);
  log("ERRO DO POST: " + result.error);

  // What the device holds for this student comes first and the report is laid over it: the
  // report carries neither the own items nor the photo. The identity stays the one signed in.
  const Text matricula = m.matricula;
  const Text email = m.email;
  Load();
  std::optional<PlayerData> stored;
  if (last_load == LoadOutcome::read) {
    stored = from_app_state(m);
    m.matricula = matricula;
    m.email = email;
  } else {
    start_new_user(m);
  }
  // The record is written only when something changed, or when the device had none.
  auto finish = [this, &m, &stored] {
    if (stored && from_app_state(m) == *stored) {
      log("<quillo>Registro sem mudancas, nada gravado");
      open_scene("menu");
    } else {
      Save("menu");
    }
  };

  if (!result.ok) {
    log("<quillo>ERRO: " + result.error);
    ShowMsg("Erro de acesso ao sistema!", MsgKind::error, kCheckConnection);
    // The menu opens once the student has read the message.
    co_await until([this] { return !message_shown(); });
    finish();
    co_return;
  }

  const std::string& body = result.text;
  const size_t length = text::length(body);
  log("--- RELATORIO RECEBIDO! >> - " + body + " Tam=" + std::to_string(length));
  // Anything that is not a JSON array (or nests absurdly deep) counts as an empty one.
  std::string why;
  nlohmann::json parsed = parse_answer(body, why);
  if (!why.empty() && why != "not JSON") log("<quillo>Relatorio INVALIDO: the answer " + why);
  ServerArray = parsed.is_array() ? std::move(parsed) : nlohmann::json::array();
  log("<quillo>Relatorio RECUPERADO: " + ServerArray->dump());
  log(std::to_string(ServerArray->size()));
  if (ServerArray->empty()) {
    finish();
    co_return;
  }
  if (length == 4) {
    log("Não foram encontrados dados deste user no e-tarvin");
    finish();
    co_return;
  }

  const nlohmann::json& row = (*ServerArray)[0];
  if (!row.is_object()) {
    log("<quillo>Relatorio INVALIDO: element 0 is not an object but " + std::string(row.type_name()));
    finish();
    co_return;
  }
  // The whole report is checked before any of it is applied: a bad answer changes nothing.
  std::vector<int32_t> values;
  values.reserve(report_keys().size());
  for (const ReportKey& k : report_keys()) {
    int32_t v = 0;
    const auto it = row.find(k.key);
    if (it == row.end()) {
      if (k.required) {
        log("<quillo>Relatorio INVALIDO: missing key \"" + k.key + "\"");
        finish();
        co_return;
      }
    } else if (!report_int(*it, v)) {
      log("<quillo>Relatorio INVALIDO: \"" + k.key + "\" is not a decimal integer: " + it->dump());
      finish();
      co_return;
    }
    values.push_back(v);
  }

  static const std::pair<const char*, const char*> kLogged[] = {
      {"id", "<quillo>ID:"}, {"data", "<quillo>data:"}, {"app_id", "<quillo>app_id:"},
      {"cod_aluno", "<quillo>cod_aluno:"}, {"email", "<quillo>email:"}};
  for (const auto& [key, label] : kLogged) {
    const auto it = row.find(key);
    if (it != row.end()) log(label + shown_value(*it));
  }
  m.localidade = 0;
  m.logado = true;
  m.ww_selo1 = m.ww_selo2 = m.ww_selo3 = m.ww_selo4 = false;
  const int32_t n = values[0];
  log(decimal(n));
  if (n >= 1 && n <= 4) {
    m.ww_selo1 = true;
    m.ww_selo2 = n >= 2;
    m.ww_selo3 = n >= 3;
    m.ww_selo4 = n >= 4;
  }
  // The own items, the photo and its turn are the device's: the report has none of them.
  for (size_t k = 0; k < values.size(); ++k) {
    const ReportKey& rk = report_keys()[k];
    if (rk.field == &DataModel::mv_tempoW) {
      const auto it = row.find(rk.key);
      log("TENHO AQUI -> " + (it == row.end() ? std::string() : shown_value(*it)));
    }
    m.*rk.field = values[k];
  }
  const auto total = row.find("my-vocabulary_completude_total");
  log(">>>>>> RECEBI COMPLETUDE: " + decimal(m.mv_feitas) + " / " + shown_value(*total));
  finish();
}

Step FunctionsClass::SaveDataFromUser(std::string scene) { co_await Upload(std::move(scene)); }

Task<bool> FunctionsClass::Upload(std::string scene) {
  // Cleared however the step ends, also when its scene goes first.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(upload_running);

  DataModel& m = app();
  // Nobody signed in: there is no student to send a report for.
  if (const Text id = user_id(m); !id || id->empty() || *id == "NULL") {
    log("<quillo>Envio recusado: nobody is signed in");
    ShowMsg(kMsgNobodySignedIn, MsgKind::notice);
    last_upload_ok = false;
    co_return false;
  }
  log("Agora SALVANDO no SERVER");
  log(">>" + shown(m.matricula) + "<<");
  AcertoMatriculaEmail();
  log("Enviei: " + shown(m.matricula) + " / " + shown(m.email));

  Form form = {{"myform_hash", form_hash(services())},
               {"app_id", kAppId},
               {"Matricula", shown(m.matricula)},
               {"Email", shown(m.email)},
               {"WW_Feitas", decimal(m.ww_feitas)},
               {"WW_Total", decimal(m.ww_total)},
               {"WW_TempoA", decimal(m.ww_tempoA)},
               {"WW_TempoB", decimal(m.ww_tempoB)},
               {"WW_TempoC", decimal(m.ww_tempoC)},
               {"WW_TempoD", decimal(m.ww_tempoD)},
               {"AR_Feitas", decimal(m.ar_feitas)},
               {"AR_Total", decimal(m.ar_total)},
               {"AR_TempoA", decimal(m.ar_tempoA)},
               {"AR_TempoB", decimal(m.ar_tempoB)},
               {"MV_Feitas", decimal(m.mv_feitas)},
               {"MV_Total", decimal(m.mv_total)}};
  for (int c = 0; c < kCategories; ++c) form.emplace_back("MV_Tempo" + DataModel::mv_letter(c), decimal(m.mv_tempo(c)));

  auto req = services().http->post_form(AccountURL, form);
  offer_cancel(req);
  co_await request(req);
  const HttpResult result = req->result();
  log("##### esperando retorno ######");

  bool accepted = false;
  if (!result.ok) {
    log("<quillo>ERRO: " + result.error);
    ShowMsg("Erro de acesso ao sistema!", MsgKind::error, kCheckConnection);
  } else {
    log("--- RELATORIO ENVIADO! Recebido >> - " + result.text + " Tam=" + std::to_string(text::length(result.text)));
    const std::string window = text::substr(result.text, 1, 16);
    log("--->" + window);
    accepted = window == "relatório salvo!";
    if (accepted) {
      log("<quillo>Relatorio Salvo OK!");
    } else {
      log("<quillo>ERRO");
      ShowMsg("Error on save data", MsgKind::error, "Tente de novo mais tarde. · Try again later.");
    }
  }
  last_upload_ok = accepted;
  log("--------- FIM SAVE ----------");
  if (text::length(scene) >= 2) open_scene(scene);
  co_return accepted;
}


}  // namespace quillo
