#include "state/FunctionsClass.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "state/message_box.h"
#include "platform/files/files.h"
#include "platform/hash/fnv1a.h"
#include "platform/http/http_client.h"
#include "platform/json/answer.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/message_box.h"
#include "state/record/nrbf.h"
#include "state/resample.h"

namespace quillo {

namespace {

constexpr const char* kSavePath = "/telvo_app/quillo/save_data.php";
constexpr const char* kLoadPath = "/telvo_app/quillo/load_user2.php";
constexpr const char* kAppId = "6";
constexpr const char* kFilePrefix = "userinfo_";
constexpr const char* kFileSuffix = ".dat";
// The listing takes the id from 9 characters after where the prefix starts.
constexpr size_t kPrefixLength = 9;
// A file name may hold at most 255 bytes (ext4, f2fs and most others), and the record is
// written through "<name>.tmp", which must fit too.
constexpr size_t kMaxFileNameBytes = 255 - 4;
// A shortened name ends in '~', 16 hex digits of the id's hash and ".dat".
constexpr size_t kShortenedTailBytes = 1 + 16 + 4;
// Deeper answers are refused: printing them would recurse without bound.

DataModel& app() { return DataModel::instance(); }

constexpr const char* kCheckConnection = "Confira a internet e tente de novo. · Check the internet and try again.";

std::string decimal(int32_t v) { return std::to_string(v); }

// Bytes that must not reach a file name as they are: a separator, the escape itself, controls.
bool needs_escape(unsigned char c) { return c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lowercase is never written, so it is not an escape
}

bool valid_utf8(std::string_view s) { return text::sanitize(s) == s; }

// Halfway goes to the even neighbour, whatever rounding mode the process runs under.
int round_half_even(float x) {
  const float low = std::floor(x);
  const float frac = x - low;
  float r = low;
  if (frac > 0.5f || (frac == 0.5f && std::fmod(low, 2.f) != 0.f)) r = low + 1.f;
  if (!(r > static_cast<float>(INT_MIN))) return INT_MIN;
  if (r >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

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

}  // namespace

// ---- Identity and file names ----

namespace {

Text id_of(const Text& matricula, const Text& email) {
  if (matricula && *matricula != "NULL" && text::length(*matricula) > 1) return matricula;
  return email;
}

// "userinfo_<id>.dat" with the escapes, however long it gets.
std::string escaped_file_name(const Text& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = kFilePrefix;
  for (const char ch : shown(id)) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    } else {
      name += ch;
    }
  }
  return name + kFileSuffix;
}

// The form record_file_name gives an id too long for a file name.
bool is_shortened_file_name(const std::string& name) {
  if (name.size() < std::strlen(kFilePrefix) + kShortenedTailBytes || !text::ends_with(name, kFileSuffix)) return false;
  const size_t tilde = name.size() - kShortenedTailBytes;
  if (name[tilde] != '~') return false;
  for (size_t k = tilde + 1; k < name.size() - std::strlen(kFileSuffix); ++k)
    if (!((name[k] >= '0' && name[k] <= '9') || (name[k] >= 'a' && name[k] <= 'f'))) return false;
  return true;
}

}  // namespace

Text FunctionsClass::user_id(const DataModel& m) { return id_of(m.matricula, m.email); }

std::string FunctionsClass::record_file_name(const Text& id) {
  const std::string name = escaped_file_name(id);
  if (name.size() <= kMaxFileNameBytes) return name;
  // Too long for the file system: the start of the escaped id, then a hash of the whole id. The
  // id itself is kept inside the record, which is where the listing reads it back from.
  const size_t prefix = std::strlen(kFilePrefix);
  const std::string escaped = name.substr(prefix, name.size() - prefix - std::strlen(kFileSuffix));
  size_t keep = kMaxFileNameBytes - prefix - kShortenedTailBytes;
  // Never cut inside a character or an escape.
  while (keep > 0 && (static_cast<unsigned char>(escaped[keep]) & 0xC0) == 0x80) --keep;
  if (keep >= 1 && escaped[keep - 1] == '%') {
    keep -= 1;
  } else if (keep >= 2 && escaped[keep - 2] == '%') {
    keep -= 2;
  }
  const uint64_t name_hash = hash::fnv1a64(shown(id));  // the same name on every device and in every build
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string tail = "~";
  for (int shift = 60; shift >= 0; shift -= 4) tail += kHexLower[(name_hash >> shift) & 0xF];
  return kFilePrefix + escaped.substr(0, keep) + tail + kFileSuffix;
}

std::string FunctionsClass::decode_file_id(const std::string& encoded) {
  // Only what record_file_name writes is undone, so decoding an encoded id gives it back.
  std::string id;
  id.reserve(encoded.size());
  for (size_t k = 0; k < encoded.size(); ++k) {
    if (encoded[k] == '%' && k + 2 < encoded.size()) {
      const int hi = hex_value(encoded[k + 1]);
      const int lo = hex_value(encoded[k + 2]);
      if (hi >= 0 && lo >= 0) {
        const auto c = static_cast<unsigned char>(hi * 16 + lo);
        if (needs_escape(c)) {
          id += static_cast<char>(c);
          k += 2;
          continue;
        }
      }
    }
    id += encoded[k];
  }
  return id;
}

std::string FunctionsClass::listed_id(const std::string& path, const std::string& encoded) const {
  const std::string name = std::filesystem::path(path).filename().string();
  if (is_shortened_file_name(name)) {
    // The name no longer holds the whole id; the record does.
    std::string error;
    if (const auto bytes = services().files->read(path, &error)) {
      if (const RecordReadResult record = read_record(*bytes)) {
        const Text id = id_of(record.value().matricula, record.value().email);
        if (record_file_name(id) == name) return shown(id);
      }
    }
  }
  return decode_file_id(encoded);
}

std::string FunctionsClass::record_path(const Text& id) const { return record_path_in(*services().files, id); }

std::string FunctionsClass::record_path_in(const Files& files, const Text& id) {
  const std::string path = files.data_path(record_file_name(id));
  if (files.exists(path)) return path;
  // A file written by other software may name the id without our escapes ("userinfo_50%off.dat"):
  // the record is the one the listing shows under this id.
  const std::string wanted = shown(id);
  const std::string prefix = kFilePrefix;
  for (const std::string& entry : files.list(files.data_dir())) {
    const std::string name = std::filesystem::path(entry).filename().string();
    if (name.size() <= prefix.size() + std::strlen(kFileSuffix) || !name.starts_with(prefix) ||
        !text::ends_with(name, kFileSuffix))
      continue;
    if (is_shortened_file_name(name)) continue;  // those are always found under their own name
    if (decode_file_id(name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kFileSuffix))) == wanted)
      return entry;
  }
  return path;
}

// ---- Lifecycle ----

void FunctionsClass::Awake() {
  const std::string host = services().settings->get(setting::school_server_host);
  if (AccountURL.empty()) AccountURL = host + kSavePath;
  if (AccountURL_Load.empty()) AccountURL_Load = host + kLoadPath;
}

void FunctionsClass::Update(float dt) {
  if (back_key_down()) open_scene("menu");
  if (StartCount) {
    myTimer += dt;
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
  last_load = LoadOutcome::none;

  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return;
  if (!std::filesystem::is_regular_file(status)) {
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
    for (int n = 1; services().files->exists(aside) && n <= 1000; ++n) aside = path + ".damaged." + std::to_string(n);
    if (services().files->exists(aside)) {
      log("<quillo>Registro ILEGIVEL mantido em " + path + ": no free name to move it to");
    } else if (!services().files->rename(path, aside, &error)) {
      log("<quillo>Registro ILEGIVEL mantido em " + path + ": " + error);
    } else {
      log("<quillo>Registro ILEGIVEL guardado como " + aside);
      last_load = LoadOutcome::set_aside;
      m.kept_aside.emplace_back(meu_id, std::filesystem::path(aside).filename().string());
    }
    return;
  }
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
    if (!text::ends_with(path, kFileSuffix)) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    if (i >= kMaxUsers) {
      log("<quillo>GET USERS: more than " + std::to_string(kMaxUsers) + " record files, the rest are not listed");
      break;
    }
    const std::string name = std::filesystem::path(path).filename().string();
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
    meuArquivo = text::substr(path, a + kPrefixLength);
    const size_t length = text::length(meuArquivo);
    if (length < 5) {
      log("<quillo> Arquivo INVALIDO!!!");
      continue;
    }
    log("<quillo> Arquivo OK!");
    log("<quillo>>" + meuArquivo + "==>" + std::to_string(length));
    splitString = listed_id(path, text::drop_last(meuArquivo, 4));
    log("<quillo>>" + splitString + "<");
    m.users[static_cast<size_t>(i)] = splitString;
    ++i;
  }
}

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

// ---- Progress exchange ----

void FunctionsClass::AcertoMatriculaEmail() {
  DataModel& m = app();
  if (!m.matricula || m.matricula->empty()) {
    m.matricula = std::string("NULL");
    log("Editei a matricula: " + *m.matricula);
  }
  if (!m.email || m.email->empty()) m.email = std::string("NULL");
}

void FunctionsClass::LoadData_User() { StartCoroutine(LoadDataFromUser()); }

namespace {
std::string form_hash(const Services& s) { return s.settings->get(setting::form_hash); }
}  // namespace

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

// ---- Message box, timer, pictures ----

void FunctionsClass::ShowMsg(std::string msg) { ShowMsg(std::move(msg), MsgKind::notice); }

void FunctionsClass::ShowMsg(std::string msg, MsgKind kind, std::string next) {
  log("MESSAGE: " + msg);
  if (!popUp_Box) {
    log("<quillo>MESSAGE not shown: no popUp_Box panel");
    return;
  }
  View* label = popUp_Box->child(message_box::kText);
  if (!label || !label->text) {
    log("<quillo>MESSAGE not shown: popUp_Box " + popUp_Box->path() + " has no text in its child 5 (children: " +
        std::to_string(popUp_Box->child_count()) + ")");
    return;
  }
  popUp_Box->set_active(true);
  label->text->text = msg;
  style_message_box(*popUp_Box, kind, next);
  // The cover is drawn over the box and takes its taps.
  set_active(loading, false);
}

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
  std::erase_if(watched_, [](const std::weak_ptr<HttpRequest>& w) { return w.expired() || w.lock()->done(); });
  watched_.push_back(request);
  StartCoroutine(OfferCancel(request));
}

Step FunctionsClass::OfferCancel(std::shared_ptr<HttpRequest> req) {
  co_await seconds(kCancelAfter);
  View* control = loading ? loading->find("btn_cancelar") : nullptr;
  if (req->done() || !control) co_return;
  control->set_active(true);
  co_await request(req);
  const bool others_out = std::any_of(watched_.begin(), watched_.end(), [](const std::weak_ptr<HttpRequest>& w) {
    const auto r = w.lock();
    return r && !r->done();
  });
  if (!others_out) control->set_active(false);
}

void FunctionsClass::Cancelar() {
  for (const std::weak_ptr<HttpRequest>& w : watched_) {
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
  const bool one = kept.size() == 1;
  return std::string(one ? "Não foi possível ler o registro " : "Não foi possível ler os registros ") + names +
         (one ? "; ele foi guardado à parte" : "; eles foram guardados à parte") +
         " para o suporte recuperar. · " + (one ? "The record " : "The records ") + names +
         (one ? " could not be read and was kept aside" : " could not be read and were kept aside") +
         " so support can recover " + (one ? "it" : "them") + " with quillo-record dump.";
}

Picture FunctionsClass::ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight) {
  return quillo::ResampleAndCrop(source, targetWidth, targetHeight);
}

}  // namespace quillo
