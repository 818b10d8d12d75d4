/*
 * Signs a student in, in two stages: finding the school, then taking a name. GetData downloads the
 * school directory and keeps the usable rows in MyArray; each choice in one dropdown then filters
 * those rows to fill the next, from state to city to school. FindTipo looks up the chosen school's
 * type to decide which part of tela2 appears, while SelectItem reaches tela2 from a fixed set of
 * options without the directory. ValidaCampos puts the typed name in the shared DataModel, and
 * BuildUserData loads that student's record or starts a new one, then saves it.
 */
#include "accounts/login.h"

#include <algorithm>

#include "platform/json/answer.h"
#include "platform/device/device.h"
#include "platform/http/http_client.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

namespace {

constexpr const char* kDirectoryPath = "/filiais-zr/dadosc/get2";
constexpr size_t kRowElements = 9;
// Positions in a directory row. row_problem checks every element from kUF to kTipo, so the four
// must stay next to each other and below kRowElements.
constexpr size_t kUF = 5, kCidade = 6, kUnidade = 7, kTipo = 8;
constexpr int kOptions = 6;
constexpr int kFranchiseOption = 5;
// The one name length the form refuses.
constexpr size_t kRefusedNameChars = 25;

// Throws when the element is not a text, so it is only for rows that row_problem has passed. The
// reference lives as long as the row does.
const std::string& at(const nlohmann::json& row, size_t k) { return row[k].get_ref<const std::string&>(); }

// Why a directory row cannot be used, or empty when it can.
std::string row_problem(const nlohmann::json& row) {
  if (!row.is_array()) return std::string("a JSON ") + row.type_name() + ", not an array";
  // Checked before any element is read, since indexing a const array past its end is undefined.
  // Longer rows pass, and their extra elements are ignored.
  if (row.size() < kRowElements) return "only " + std::to_string(row.size()) + " elements";
  for (size_t k = kUF; k <= kTipo; ++k)
    if (!row[k].is_string()) return "element " + std::to_string(k) + " is not a text";
  return {};
}

}  // namespace

void login::Awake() {
  // An address that is already set wins over the host from the settings.
  if (url.empty()) {
    const std::string host = services().settings->get(setting::directory_host);
    url = host + kDirectoryPath;
  }
}

void login::Start() {
  set_active(Grp_Cidades, false);
  set_active(Grp_Unidades, false);
  set_active(OKButton, false);
}

std::string login::current_text(const View* list) const {
  // A missing list or dropdown reads as an empty text, so callers need no check of their own.
  return list && list->dropdown ? list->dropdown->current_text() : std::string();
}

// GetData's failures all end here, which is why the loading sign is taken down here as well.
void login::ShowDirectoryError(const std::string& message) {
  if (erro_texto && erro_texto->text) erro_texto->text->text = message;
  set_active(erro_diretorio, true);
  set_active(loading, false);
  play_ui_sound(*this, UiSound::try_again);
}

// The address is taken by value because this is a coroutine: a reference could outlive its string
// while the request is awaited.
Step login::GetData(std::string address) {
  // Also the retry: the previous failure's notice goes while the list loads again.
  set_active(erro_diretorio, false);
  set_active(loading, true);
  auto req = services().http->get(address);
  // Offered before the wait begins, as a cancel is of use only while the request is running.
  if (Functions) Functions->offer_cancel(req);
  co_await request(req);
  const HttpResult result = req->result();
  log("<quillo>O WWW é: " + result.text);
  log("<quillo>Espera o request...");
  if (!result.ok) {
    log("<quillo>WWW Error: " + result.error);
    // Status 0 means that no HTTP answer came at all, so the connection is named; any other
    // failure asks to try later.
    ShowDirectoryError(result.status == 0 ? kMsgNoConnection : kMsgTryLater);
    co_return;
  }
  log("<quillo>WWW Ok!: " + result.text);

  std::string why;
  nlohmann::json parsed = parse_answer(result.text, why);
  // Valid JSON of another kind is refused too: an object gives "a JSON object, not an array".
  if (why.empty() && !parsed.is_array()) why = std::string("a JSON ") + parsed.type_name() + ", not an array";
  if (!why.empty()) {
    log("<quillo>Diretorio INVALIDO: " + why);
    ShowDirectoryError(kMsgTryLater);
    co_return;
  }
  nlohmann::json rows = nlohmann::json::array();
  // A bad row is logged and left out, so one faulty entry does not cost the student the whole
  // directory. Moving a row out leaves parsed the same length, so the count logged below still
  // holds.
  for (size_t k = 0; k < parsed.size(); ++k) {
    const std::string problem = row_problem(parsed[k]);
    if (!problem.empty()) {
      log("<quillo>Diretorio: linha " + std::to_string(k) + " ignorada: " + problem);
      continue;
    }
    rows.push_back(std::move(parsed[k]));
  }
  if (rows.empty()) {
    log("<quillo>Diretorio VAZIO: no usable row in " + std::to_string(parsed.size()));
    ShowDirectoryError(kMsgTryLater);
    co_return;
  }
  // Set only after every check, so the other methods can read its rows with at(). After a failed
  // retry the rows loaded earlier remain.
  MyArray = std::move(rows);

  // A state appears once for each of its schools. Sorting brings equal names together, which
  // FillList needs to drop the repeats.
  for (const auto& row : *MyArray) uf_array.push_back(at(row, kUF));
  services().device->sort(uf_array);
  FillList(DDUF, "Selecione uma UF", uf_array, nullptr, uf_attached_, &login::LoadCidades);
  set_active(loading, false);
}

// Names must come sorted, because each is compared only with the one added before it. A, A, B
// becomes the placeholder, A, B and a last blank entry.
void login::FillList(View* list, const std::string& placeholder, const std::vector<std::string>& names,
                     const char* log_each, bool& attached, void (login::*handler)()) {
  if (!list || !list->dropdown) {
    log("<quillo>login: a list of the screen is missing, not filled: " + placeholder);
    return;
  }
  DropdownFacet& d = *list->dropdown;
  d.options.clear();
  d.options.push_back(placeholder);
  std::string added;  // an empty name is never added
  for (const std::string& name : names) {
    if (name == added) continue;
    d.options.push_back(name);
    added = name;
    if (log_each) log(log_each + name);
  }
  d.options.push_back(" ");
  // The placeholder is the current choice; set directly, so no change handler runs.
  d.value = 0;
  d.open = false;
  d.scroll_first = 0;
  // The lists are refilled on every choice above them, so the caller's flag makes sure the handler
  // is registered once. The handler ignores the index it is given and reads the current text
  // instead.
  if (!attached) {
    on_change(list, [this, handler](int) { (this->*handler)(); });
    attached = true;
  }
}

void login::LoadCidades() {
  log("<quillo>LOAD CIDADES <<<<<<<<");
  set_active(Grp_Cidades, true);
  set_active(passo_cidade, false);
  UF = current_text(DDUF);
  log("<quillo>UF = " + UF);
  cidade_array.clear();
  // The filter compares texts, so a placeholder that is no state's name leaves the city list with
  // just its placeholder and the blank entry.
  if (MyArray)
    for (const auto& row : *MyArray)
      if (at(row, kUF) == UF) cidade_array.push_back(at(row, kCidade));
  services().device->sort(cidade_array);
  FillList(DDCidade, "Selecione uma Cidade", cidade_array, "<quillo>Insere CIDADES ->>", cidade_attached_,
           &login::LoadUnidades);
}

void login::LoadUnidades() {
  set_active(Grp_Unidades, true);
  set_active(passo_unidade, false);
  Cidade = current_text(DDCidade);
  log("<quillo>Cidade = " + Cidade);
  unidade_array.clear();
  // Both the state and the city must match, since two states can have a city of the same name.
  if (MyArray)
    for (const auto& row : *MyArray)
      if (at(row, kUF) == UF && at(row, kCidade) == Cidade) unidade_array.push_back(at(row, kUnidade));
  services().device->sort(unidade_array);
  FillList(DDUnidade, "Selecione uma Unidade", unidade_array, nullptr, unidade_attached_, &login::HabilitaOK);
}

// The choice is not checked here; FindTipo refuses one that matches no row.
void login::HabilitaOK() {
  Unidade = current_text(DDUnidade);
  set_active(OKButton, true);
  set_active(passo_ok, false);
}

void login::FindTipo() {
  log("<quillo>Vamos buscar o TIPO!");
  // Cleared first, so that a type found by an earlier search cannot stand in for a school that is
  // not found now.
  Filial.clear();
  if (MyArray) {
    for (const auto& row : *MyArray) {
      if (at(row, kUF) == UF && at(row, kCidade) == Cidade && at(row, kUnidade) == Unidade) {
        Filial = at(row, kTipo);  // the last matching row wins
        log("<quillo>ACHEI ==>" + Filial);
      }
    }
  }
  // "Filial" shows the first child of tela2, "QMRT" and "Franquia" the second. An empty type, when
  // no row matched, or an unknown one goes on to the error message.
  if (Filial == "QMRT" || Filial == "Filial" || Filial == "Franquia") {
    set_active(tela_inicial, false);
    set_active(tela2, true);
    if (tela2) {
      set_active(tela2->child(0), Filial == "Filial");
      set_active(tela2->child(1), Filial != "Filial");
    }
    return;
  }
  log("<quillo>Erro ao encontrar sua filial");
  if (Functions)
    Functions->ShowMsg("Erro ao encontrar sua filial", MsgKind::error,
                       "Confira o estado, a cidade e a escola. · Check the state, the city and the school.",
                       "Não achamos a sua escola. · We could not find your school.");
  play_ui_sound(*this, UiSound::try_again);
}

void login::SelectItem(int id) {
  log("<quillo>cliquei " + std::to_string(id));
  // Refused before anything changes, so localidade only ever receives 0 to 5 from here.
  if (id < 0 || id >= kOptions) {
    log("<quillo>SelectItem: there is no option " + std::to_string(id));
    return;
  }
  DataModel::instance().localidade = id;
  if (grp_options) {
    // All options go back to their unchosen look first, so an earlier choice does not stay marked
    // beside the new one.
    for (int k = 0; k < kOptions; ++k) {
      if (View* option = grp_options->child(static_cast<size_t>(k))) {
        set_active(option->child(0), true);
        set_active(option->child(1), false);
      }
    }
    if (View* chosen = grp_options->child(static_cast<size_t>(id))) {
      set_active(chosen->child(0), false);
      set_active(chosen->child(1), true);
    }
  }
  set_active(tela1, false);
  set_active(tela2, true);
  if (tela2) {
    // Option 5 shows the second child, the one FindTipo shows for a franchise; 0 to 4 show the
    // first.
    set_active(tela2->child(0), id != kFranchiseOption);
    set_active(tela2->child(1), id == kFranchiseOption);
  }
}

void login::ValidaCampos() {
  set_active(loading, true);
  const std::string typed = email && email->input ? email->input->text : std::string();
  // An exact match, not an upper limit: names of 24 or 26 characters pass.
  if (text::length(typed) == kRefusedNameChars) {
    set_active(loading, false);
    if (Functions)
      Functions->ShowMsg("Name too big. Choose another name.", MsgKind::error,
                         "Escreva o nome de outro jeito. · Write the name another way.",
                         "Esse nome não pode ser usado. · That name cannot be used.");
    play_ui_sound(*this, UiSound::try_again);
    return;
  }
  txt_email = typed;
  DataModel& m = DataModel::instance();
  m.email = typed;
  // The typed name is the user id; an enrolment number left by an earlier user would win over it.
  m.matricula = std::string();
  BuildUserData();
}

void login::BuildUserData() {
  if (!Functions) {
    log("<quillo>login: no record service on this screen, nothing saved");
    set_active(loading, false);
    return;
  }
  DataModel& m = DataModel::instance();
  // Copied before Load and start_new_user work on the same model. It is put back only for a new
  // student; after a record is read, the model's own value stands.
  const int32_t localidade = m.localidade;  // chosen on this visit
  Functions->Load();
  if (Functions->last_load != FunctionsClass::LoadOutcome::read) {
    // A name the device does not know yet is a new student, not the one signed in before.
    FunctionsClass::start_new_user(m);
    m.localidade = localidade;
  }
  // Said before the menu opens; the toast and the chime outlast the scene change where they can.
  show_toast(*this, "Bem-vindo! · Welcome!");
  play_ui_sound(*this, UiSound::success);
  Functions->Save("menu");
}

// Leads back to the first panel whichever way tela2 was reached, through the directory or the
// options.
void login::VoltaItens() {
  set_active(tela_inicial, true);
  set_active(tela2, false);
}

void login::GotoLogin() { open_scene("login_intro"); }

// The way past the directory: the fixed options take the place of the lists, and VoltaDiretorio
// undoes it.
void login::MostraOpcoes() {
  set_active(tela_inicial, false);
  set_active(tela1, true);
}

void login::VoltaDiretorio() {
  set_active(tela1, false);
  set_active(tela_inicial, true);
}

}  // namespace quillo
