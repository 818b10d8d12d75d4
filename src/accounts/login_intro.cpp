#include "accounts/login_intro.h"

#include <cctype>

#include "platform/json/answer.h"
#include "platform/analytics/analytics.h"
#include "platform/http/http_client.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

namespace {

constexpr const char* kCheckPath = "/telvo_app/quillo/check_user_new.php";
// The server's failure text is exactly this long, whatever it says.
constexpr size_t kFailureTextChars = 25;

std::optional<std::string> member(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();  // throws type_error for a value that is not a text
}

// What a school address may hold before its "@": letters (accented too), digits and . _ -.
bool plausible_name(const std::string& typed) {
  for (unsigned char c : typed) {
    if (c >= 0x80) continue;  // part of a letter beyond ASCII
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') continue;
    return false;
  }
  return true;
}

}  // namespace

login_intro::Words login_intro::words_for(Refusal why, const std::string& typed, const std::string& suffix) {
  const bool slip = why == Refusal::unknown || why == Refusal::mismatch;
  if (slip && typed.find('@') != std::string::npos) {
    if (text::ends_with(typed, suffix))
      return {"Digite só a parte antes do @. · Type only the part before the @.",
              "O final " + suffix + " já está escrito para você. · " + suffix + " is already written for you."};
    return {"Esse e-mail não é o da escola. · That is not your school e-mail.",
            "Use o e-mail que termina em " + suffix + ". · Use the e-mail that ends in " + suffix + "."};
  }
  if (slip && !plausible_name(typed))
    return {"Isso não parece um e-mail. · That does not look like an e-mail.",
            "Use letras, números e ponto, sem espaços. · Use letters, numbers and dots, no spaces."};
  switch (why) {
    case Refusal::empty:
      return {"Digite o seu e-mail da escola. · Type your school e-mail.",
              "Só a parte antes do @. · Only the part before the @."};
    case Refusal::no_connection:
      return {"Não conseguimos falar com a escola. · We could not reach the school.",
              "Confira a internet e tente de novo. · Check the internet and try again."};
    case Refusal::server_error:
      return {"O sistema da escola não respondeu. · The school system did not answer.",
              "Tente de novo daqui a pouco. · Try again in a little while."};
    case Refusal::unknown:
      return {"Não achamos esse e-mail na escola. · We could not find this e-mail at the school.",
              "Confira como se escreve e tente de novo. · Check the spelling and try again."};
    case Refusal::mismatch:
      return {"Falha no login · Login failed",
              "Confira o seu e-mail e tente de novo. · Check your e-mail and try again."};
    case Refusal::unreadable: break;
  }
  return {"A escola mandou uma resposta estranha. · The school sent an answer we cannot read.",
          "Tente de novo daqui a pouco. · Try again in a little while."};
}

void login_intro::refuse(const char* message, Refusal why, const std::string& typed) {
  const Words w = words_for(why, typed, services().settings->get(setting::email_domain_suffix));
  if (Functions) Functions->ShowMsg(message, MsgKind::error, w.next, w.say);
  play_ui_sound(*this, UiSound::try_again);
}

void from_json(const nlohmann::json& j, login_intro::MyClass& c) {
  c.name = member(j, "name");
  c.full_name = member(j, "full_name");
  c.course_name = member(j, "course_name");
  c.email = member(j, "email");
}

void login_intro::Awake() {
  if (AccountURL.empty()) {
    const std::string host = services().settings->get(setting::school_server_host);
    AccountURL = host + kCheckPath;
  }
}

void login_intro::Start() {
  if (dominio && dominio->text)
    dominio->text->text = services().settings->get(setting::email_domain_suffix);
  GotoTelaInicial();
}

void login_intro::GotoTelaInicial() {
  set_active(tela_inicial, true);
  set_active(tela2, false);
}

void login_intro::GotoTela2() {
  set_active(tela_inicial, false);
  set_active(tela2, true);
}

void login_intro::GotoVorna() { ValidaCampos(); }

void login_intro::ValidaCampos() {
  log("Vamos validar os campos");
  set_active(loading, true);
  // A new check decides afresh whether the student may go on.
  set_active(grp_continuar, false);
  quiet_sign_in(false);
  const std::string typed = email && email->input ? email->input->text : std::string();
  const std::string suffix = services().settings->get(setting::email_domain_suffix);
  txt_email = typed + suffix;
  typed_ = typed;
  services().analytics->event("ValidaLoginVORNA", {{"email", txt_email}});
  if (typed.empty()) {
    set_active(loading, false);
    log("<quillo>You need to insert your email.");
    refuse("You need to insert your email.", Refusal::empty, typed);
    return;
  }
  log("Chamar o checkaccount...");
  StartCoroutine(checkAccount());
}

Step login_intro::checkAccount() {
  log("Entrei no checkAccount...");
  const Form form = {{"myform_hash", services().settings->get(setting::form_hash)},
                     {"Email", txt_email}};
  auto req = services().http->post_form(AccountURL, form);
  if (Functions) Functions->offer_cancel(req);
  co_await request(req);
  const HttpResult result = req->result();
  log("passei do w...");
  const std::string typed = typed_;

  if (!result.ok) {
    log(result.error);
    log("<quillo>Erro de acesso ao sistema ->" + result.text);
    refuse("Erro de acesso ao sistema!", result.status == 0 ? Refusal::no_connection : Refusal::server_error, typed);
    services().analytics->event("LoginErrorVORNA", {{"email", txt_email}});
    set_active(loading, false);
    co_return;
  }

  const std::string& body = result.text;
  const size_t length = text::length(body);
  log("Test ok - " + body + " Tam=" + std::to_string(length));
  if (length == kFailureTextChars) {
    log("<quillo>ERRO");
    set_active(loading, false);
    // The server's answer for an address it does not know.
    refuse("Login Failed! Please try again later.", Refusal::unknown, typed);
    co_return;
  }

  MyClass answer;
  std::string why;
  const nlohmann::json j = parse_answer(body, why);
  if (why.empty() && !j.is_object()) why = std::string("a JSON ") + j.type_name() + ", not an object";
  if (why.empty()) {
    try {
      answer = j.get<MyClass>();
    } catch (const nlohmann::json::exception& e) {
      why = e.what();
    }
  }
  if (!why.empty()) {
    // The server answered something that is no account record: nothing to judge.
    log("<quillo>Resposta INVALIDA do checkAccount: " + why);
    set_active(loading, false);
    refuse("Login Failed! Please try again later.", Refusal::unreadable, typed);
    co_return;
  }
  log(">>" + answer.email.value_or(std::string()) + "<<");

  if (!answer.email || *answer.email != txt_email) {
    log("<quillo>Login Failed!");
    refuse("Login Failed!", Refusal::mismatch, typed);
    set_active(loading, false);
    co_return;
  }

  services().analytics->event("LoginOK", {{"email", txt_email}});
  DataModel& m = DataModel::instance();
  m.email = txt_email;
  // The accepted address must be the user id; an enrolment number left by an earlier user
  // would otherwise win and this student's progress would land in that user's record.
  m.matricula = std::string();
  log("<quillo>SALVEI -> " + *m.email);
  m.logado = true;
  set_active(loading, false);
  set_active(grp_continuar, true);
  quiet_sign_in(true);
  show_toast(*this, "Pronto! Você entrou. · You are signed in!");
  play_ui_sound(*this, UiSound::success);
}

// Once an address is accepted, "Continuar" is the one control that stands out; signing in
// again with another address stays possible from a plain outline.
void login_intro::quiet_sign_in(bool quiet) {
  if (!btn_entrar || !btn_entrar->image) return;
  const Color green = Color::hex(0x1E7D46), white = Color::hex(0xFFFFFF);
  btn_entrar->image->color = quiet ? white : green;
  btn_entrar->image->border = green;
  btn_entrar->image->border_width = quiet ? 6.f : 0.f;
  if (View* label = btn_entrar->child(0); label && label->text) label->text->color = quiet ? green : white;
}

void login_intro::GotoLogin() { open_scene("login"); }

void login_intro::Continuar() {
  if (!Functions) {
    log("<quillo>Continuar: no record service on this screen");
    return;
  }
  set_active(loading, true);
  Functions->LoadData_User();
}

}  // namespace quillo
