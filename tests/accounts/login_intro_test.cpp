// The e-mail sign-in: the composed address, the account check against the school server and how
// its answers are judged.

#include "accounts/login_intro.h"
#include "accounts_fixture.h"
#include "platform/text/utf8.h"

namespace quillo::accounts_test {
namespace {

// Drives the e-mail form of the login_intro scene and checks what an answer from the account check
// does to the message box, the app state, the analytics events and the log. SetUp leaves a new
// engine on the e-mail form; a test then scripts the HTTP answer, signs in and runs frames so that
// the request can end. Answers are scripted before the tap that sends the request, and one marked
// held stays pending until it is released or cancelled. Table tests call restart() between cases,
// so events and log lines of one case are not found in the next.
constexpr const char* kCheck = "/telvo_app/quillo/check_user_new.php";

// Adds the sign-in steps to the account fixture. The engine, its HTTP script, log and analytics
// all hang on f, so replacing f clears them together.
class EmailSignIn : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    restart();
  }
  // A fresh screen on its e-mail form, with nothing scripted yet.
  void restart() {
    // The app state lives outside the engine, in DataModel's instance, so it is reset separately;
    // a new engine alone would still see the e-mail of the case before.
    DataModel::reset();
    make();
    open("login_intro");
    f->run("tap Canvas/tela_inicial/btn_comecar");
  }
  // Types the part before the "@" as it is (spaces too) and taps the sign-in button.
  void sign_in(const std::string& typed) {
    // The text is set on the input directly because the script's "type" command also sends the
    // form, which would make the tap below a second request.
    f->view("Canvas/tela2/email").input->text = typed;
    f->run("tap Canvas/tela2/btn_entrar");
  }
  // Signs in with an answer to the account check and lets the request end.
  void sign_in_answered(const std::string& typed, HttpResult answer) {
    // The answer has to be in place before sign_in, whose tap sends the request.
    f->http.answer(kCheck, std::move(answer));
    sign_in(typed);
    f->frames(2);
  }
  void close_message() {
    if (message_shown()) f->run("tap Canvas/popUp_Box/btn_ok");
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : f->analytics.events()) {
      std::string line = e.name;
      for (const auto& [k, v] : e.data) line += " " + k + "=" + v;
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(EmailSignIn, OpensOnTheFirstPanelAndShowsTheConfiguredDomain) {
  // SetUp has already moved on to the e-mail form, so the scene is opened again to see its first
  // panel.
  open("login_intro");
  EXPECT_TRUE(shown("Canvas/tela_inicial"));
  EXPECT_FALSE(shown("Canvas/tela2"));
  f->run("tap Canvas/tela_inicial/btn_comecar");
  EXPECT_FALSE(shown("Canvas/tela_inicial"));
  EXPECT_TRUE(shown("Canvas/tela2"));
  EXPECT_EQ(f->view("Canvas/tela2/dominio").text->text, "@quillo.test");
  EXPECT_FALSE(shown("Canvas/tela2/grp_continuar"));
  f->run("tap Canvas/tela2/btn_voltar");
  EXPECT_TRUE(shown("Canvas/tela_inicial"));
  f->run("tap Canvas/tela_inicial/btn_escola");
  EXPECT_EQ(scene_name(), "login");
}

TEST_F(EmailSignIn, AnEmptyEntryIsCountedAndRefusedWithoutARequest) {
  sign_in("");
  f->frames(2);
  // The attempt is counted although nothing was typed: the address is then the domain alone,
  // "@quillo.test". A change that refuses the empty entry before counting it would fail here.
  EXPECT_EQ(events(), std::vector<std::string>{"ValidaLoginVORNA email=@quillo.test"});
  EXPECT_TRUE(message_shown());
  EXPECT_EQ(message(), "You need to insert your email.");
  EXPECT_TRUE(f->log.has("<quillo>You need to insert your email."));
  EXPECT_TRUE(f->http.requests().empty());
  EXPECT_FALSE(shown("Canvas/loading"));
  EXPECT_FALSE(m().email);
}

TEST_F(EmailSignIn, SendsTheHashAndTheComposedAddressAsTyped) {
  // Holding the answer keeps the request under way, so the loading cover can be seen and the form
  // inspected before any verdict.
  f->http.answer(kCheck, ok_text("{}"), {.held = true});
  sign_in(" Ana.Souza ");
  EXPECT_TRUE(shown("Canvas/loading"));
  ASSERT_EQ(f->http.requests().size(), 1u);
  const auto& req = f->http.requests()[0];
  EXPECT_EQ(req.method, HttpMethod::Post);
  EXPECT_EQ(req.url, f->settings.get(setting::school_server_host) + kCheck);
  // The spaces around the name stay in the address: " Ana.Souza " becomes " Ana.Souza
  // @quillo.test", with no trimming and no change of letter case.
  EXPECT_EQ(req.form, (Form{{"myform_hash", f->settings.get(setting::form_hash)}, {"Email", " Ana.Souza @quillo.test"}}));
  EXPECT_EQ(events(), std::vector<std::string>{"ValidaLoginVORNA email= Ana.Souza @quillo.test"});
  // The form hash is sent to the server but must not appear in any log line.
  for (const auto& line : f->log.lines()) EXPECT_EQ(line.find(f->settings.get(setting::form_hash)), std::string::npos) << line;
}

TEST_F(EmailSignIn, AFailedRequestShowsTheAccessError) {
  // One case gets no answer at all, the other an answer with status 500 and a body. Both must end
  // in the same message and events; the log line for the second ends in "->oops".
  const std::pair<const char*, HttpResult> cases[] = {{"no connection", failure("Could not connect to server")},
                                                      {"server error", error_status(500, "oops")}};
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    restart();
    sign_in_answered("ana.souza", answer);
    EXPECT_TRUE(f->log.has(answer.error));
    EXPECT_TRUE(f->log.has("<quillo>Erro de acesso ao sistema ->" + answer.text));
    EXPECT_EQ(message(), "Erro de acesso ao sistema!");
    // The attempt is recorded first and the error after it, both with the composed address.
    EXPECT_EQ(events(), (std::vector<std::string>{"ValidaLoginVORNA email=ana.souza@quillo.test",
                                                  "LoginErrorVORNA email=ana.souza@quillo.test"}));
    EXPECT_FALSE(shown("Canvas/loading"));
    EXPECT_FALSE(shown("Canvas/tela2/grp_continuar"));
    // A failed check leaves the e-mail unset and the user signed out, so nothing later can take
    // the typed address for an accepted one.
    EXPECT_FALSE(m().email);
    EXPECT_FALSE(m().logado);
  }
}

TEST_F(EmailSignIn, AnswersThatDoNotAcceptTheAddress) {
  // The message separates two outcomes. "Login Failed!" means that a record was read but its email
  // is missing, null or not exactly the composed address; the longer text means the 25-character
  // failure answer or a body that cannot be read as an account record.
  struct Case {
    const char* what;
    const char* typed;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      // 25 characters is the server's failure text, whatever it holds, counted in characters.
      {"25 characters, a matching record", "a", R"({"email":"a@quillo.test"})", "Login Failed! Please try again later."},
      {"25 characters, 27 bytes", "a", "Usuário não encontrado...", "Login Failed! Please try again later."},
      {"24 characters: read as a record", "x", R"({"email":"x@quillo.tes"})", "Login Failed!"},
      {"no email key", "ana.souza", R"({"name":"Ana","full_name":"Ana Souza","course_name":"Kids 2"})", "Login Failed!"},
      {"email null", "ana.souza", R"({"name":"Ana","email":null})", "Login Failed!"},
      {"letter case differs", "ana.souza", R"({"email":"Ana.Souza@quillo.test"})", "Login Failed!"},
      {"another address", "ana.souza", R"({"email":"bruno.lima@quillo.test"})", "Login Failed!"},
      // Answers that are no account record at all.
      {"not JSON", "ana.souza", "<html><body>Service Unavailable</body></html>", "Login Failed! Please try again later."},
      {"an array", "ana.souza", R"([{"email":"ana.souza@quillo.test"}])", "Login Failed! Please try again later."},
      {"email not a text", "ana.souza", R"({"email":42,"name":"Ana"})", "Login Failed! Please try again later."},
      {"empty body", "ana.souza", "", "Login Failed! Please try again later."},
      {"truncated", "ana.souza", R"({"email":"ana.souza@quil)", "Login Failed! Please try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    sign_in_answered(c.typed, ok_text(c.body));
    EXPECT_TRUE(message_shown());
    EXPECT_EQ(message(), c.message);
    EXPECT_FALSE(shown("Canvas/loading"));
    EXPECT_FALSE(shown("Canvas/tela2/grp_continuar"));
    EXPECT_FALSE(m().email);
    EXPECT_FALSE(m().logado);
    EXPECT_EQ(f->analytics.count("LoginOK"), 0u);
    // The logged length counts characters, not bytes: "Usuário não encontrado..." gives Tam=25
    // although its two accented letters make it 27 bytes long.
    EXPECT_TRUE(f->log.has("Test ok - " + std::string(c.body) + " Tam=" + std::to_string(text::length(c.body))));
  }
}

// What the child reads: the box keeps the fixed message (tests and logs read it) but shows
// the child's words for the cause, both languages, Portuguese first. A typing slip is named as
// one and never sent off to "try again later".
TEST_F(EmailSignIn, TheChildIsToldWhyInBothLanguages) {
  struct Case {
    const char* what;
    const char* typed;
    HttpResult answer;
    const char* message;  // the fixed text, in the box's text child
    const char* say;
    bool slip;  // the student's typing is at fault
  };
  const char* unknown = "Usuário não encontrado...";  // the server's 25 characters for an unknown address
  const Case cases[] = {
      {"empty", "", ok_text("{}"), "You need to insert your email.", "Digite o seu e-mail da escola. · Type your school e-mail.", true},
      {"unknown address", "ana.souzza", ok_text(unknown), "Login Failed! Please try again later.",
       "Não achamos esse e-mail na escola. · We could not find this e-mail at the school.", true},
      {"accented name, unknown", "joão.silva", ok_text(unknown), "Login Failed! Please try again later.",
       "Não achamos esse e-mail na escola. · We could not find this e-mail at the school.", true},
      {"the whole school address typed", "ana.souza@quillo.test", ok_text(unknown), "Login Failed! Please try again later.",
       "Digite só a parte antes do @. · Type only the part before the @.", true},
      {"another domain", "ana.souza@gmail.com", ok_text(unknown), "Login Failed! Please try again later.",
       "Esse e-mail não é o da escola. · That is not your school e-mail.", true},
      {"not an address at all", "ana souza!", ok_text(unknown), "Login Failed! Please try again later.",
       "Isso não parece um e-mail. · That does not look like an e-mail.", true},
      {"another account answered", "ana.souza", ok_text(R"({"email":"bruno.lima@quillo.test"})"), "Login Failed!",
       "Falha no login · Login failed", true},
      {"a slip and another account", "ana.lima@gmail.com", ok_text(R"({"email":"bia@quillo.test"})"), "Login Failed!",
       "Esse e-mail não é o da escola. · That is not your school e-mail.", true},
      {"no connection", "ana.souza", failure("Could not connect to server"), "Erro de acesso ao sistema!",
       "Não conseguimos falar com a escola. · We could not reach the school.", false},
      {"server error", "ana.souza", error_status(500, "oops"), "Erro de acesso ao sistema!",
       "O sistema da escola não respondeu. · The school system did not answer.", false},
      {"unreadable answer", "ana.souza", ok_text("<html>Service Unavailable</html>"), "Login Failed! Please try again later.",
       "A escola mandou uma resposta estranha. · The school sent an answer we cannot read.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    sign_in_answered(c.typed, c.answer);
    ASSERT_TRUE(message_shown());
    EXPECT_EQ(message(), c.message);
    EXPECT_TRUE(f->log.has(std::string("MESSAGE: ") + c.message));
    // The fixed text stays in the hidden msg child, which is why message() still returns it while
    // the child reads the say text.
    EXPECT_FALSE(shown("Canvas/popUp_Box/msg"));
    EXPECT_TRUE(shown("Canvas/popUp_Box/say"));
    EXPECT_EQ(f->view("Canvas/popUp_Box/say").text->text, c.say);
    const std::string next = f->view("Canvas/popUp_Box/next").text->text;
    EXPECT_TRUE(shown("Canvas/popUp_Box/next"));
    // The middle dot parts the two languages, so finding it shows that the advice was given in
    // both.
    EXPECT_NE(next.find(" · "), std::string::npos) << next;
    if (c.slip) {
      EXPECT_EQ(next.find("daqui a pouco"), std::string::npos) << next;
      EXPECT_EQ(next.find("later"), std::string::npos) << next;
    }
  }
  // A message of its own words afterwards shows its text again.
  f->scene().find_component_of<FunctionsClass>()->ShowMsg("Erro de acesso ao sistema!");
  // The last case left the box showing the child's words; a plain ShowMsg must switch back, or the
  // old cause would stand over a new message.
  EXPECT_TRUE(shown("Canvas/popUp_Box/msg"));
  EXPECT_FALSE(shown("Canvas/popUp_Box/say"));
}

TEST_F(EmailSignIn, TheJudgementIsLogged) {
  sign_in_answered("a", ok_text("Usuário não encontrado..."));
  EXPECT_TRUE(f->log.has("Test ok - Usuário não encontrado... Tam=25"));
  EXPECT_TRUE(f->log.has("<quillo>ERRO"));
  restart();
  sign_in_answered("ana.souza", ok_text(R"({"email":"Ana.Souza@quillo.test"})"));
  // The address between the marks is the one the server sent, with its own capitals, not the one
  // composed from the typed text. A record without an email key leaves the marks empty, as checked
  // below.
  EXPECT_TRUE(f->log.has(">>Ana.Souza@quillo.test<<"));
  EXPECT_TRUE(f->log.has("<quillo>Login Failed!"));
  restart();
  sign_in_answered("ana.souza", ok_text(R"({"name":"Ana"})"));
  EXPECT_TRUE(f->log.has(">><<"));
}

TEST_F(EmailSignIn, ADeeplyNestedAnswerIsRefusedWithoutHarm) {
  // The body opens 200000 arrays inside one another. A parser that calls itself for each level
  // could exhaust the stack, so the answer has to be refused as an ordinary unreadable one.
  sign_in_answered("ana.souza", ok_text(std::string(200000, '[') + std::string(200000, ']')));
  EXPECT_EQ(message(), "Login Failed! Please try again later.");
  EXPECT_FALSE(shown("Canvas/loading"));
}

TEST_F(EmailSignIn, AnAcceptedAddressSignsInAndOffersTheWayOn) {
  // Accepting an address must replace the earlier user's number with an empty text; the record
  // would otherwise risk being filed under 99999, which the end of this test rules out.
  m().matricula = std::string("99999");  // left by an earlier user
  sign_in_answered("ab", ok_text(R"({"email":"ab@quillo.test"})"));  // 26 characters
  EXPECT_EQ(m().email, std::string("ab@quillo.test"));
  EXPECT_TRUE(m().logado);
  EXPECT_EQ(m().matricula, std::string());
  EXPECT_EQ(events(), (std::vector<std::string>{"ValidaLoginVORNA email=ab@quillo.test", "LoginOK email=ab@quillo.test"}));
  EXPECT_TRUE(f->log.has("<quillo>SALVEI -> ab@quillo.test"));
  EXPECT_FALSE(shown("Canvas/loading"));
  EXPECT_FALSE(message_shown());
  EXPECT_TRUE(shown("Canvas/tela2"));
  EXPECT_TRUE(shown("Canvas/tela2/grp_continuar"));
  EXPECT_EQ(scene_name(), "login_intro");
  // Signing in writes no file yet; the record appears after the report has been loaded.
  EXPECT_FALSE(has_record(std::string("ab@quillo.test")));

  // Continuing loads the report, writes the record under the address and opens the menu.
  f->http.answer("/telvo_app/quillo/load_user2.php", ok_text("[]"));
  f->run("tap Canvas/tela2/grp_continuar/btn_continuar");
  EXPECT_TRUE(shown("Canvas/loading"));
  f->frames(3);
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(record_of("ab@quillo.test").email, std::string("ab@quillo.test"));
  EXPECT_FALSE(has_record(std::string("99999")));
}

TEST_F(EmailSignIn, ANewCheckHidesTheWayOnUntilItIsAccepted) {
  sign_in_answered("ab", ok_text(R"({"email":"ab@quillo.test"})"));
  ASSERT_TRUE(shown("Canvas/tela2/grp_continuar"));
  // The second check is held so that the screen is seen while it runs: the way on left by the
  // first address must already be gone.
  f->http.answer(kCheck, ok_text("{}"), {.held = true});
  sign_in("abc");
  EXPECT_FALSE(shown("Canvas/tela2/grp_continuar"));
}

TEST_F(EmailSignIn, LeavingDuringTheCheckEndsItWithoutEffect) {
  f->http.answer(kCheck, ok_text(R"({"email":"ana.souza@quillo.test"})"), {.held = true});
  sign_in("ana.souza");
  // The method is called directly because the loading cover is up during the check and takes the
  // taps.
  f->scene().find_component_of<login_intro>()->GotoLogin();
  f->frames(1);
  EXPECT_EQ(scene_name(), "login");
  // The accepting answer is let go after the scene has changed. If the check were still alive it
  // would now store the e-mail and sign the user in.
  f->http.release();
  f->frames(3);
  EXPECT_FALSE(m().email);
  EXPECT_FALSE(m().logado);
  EXPECT_EQ(f->analytics.count("LoginOK"), 0u);
}

TEST_F(EmailSignIn, AnAccountCheckThatNeverEndsCanBeCancelledAfterTenSeconds) {
  f->http.answer(kCheck, ok_text(R"({"email":"ana.souza@quillo.test"})"), {.held = true});
  sign_in("ana.souza");
  // The cancel button is tested on both sides of its limit: still hidden at 9.9 seconds, and ready
  // to tap at 10.1 after the further 0.2.
  f->run("wait 9.9");
  EXPECT_TRUE(shown("Canvas/loading"));
  EXPECT_FALSE(shown("Canvas/loading/btn_cancelar"));
  f->run("wait 0.2\ntap Canvas/loading/btn_cancelar");
  f->frames(2);
  // The form as before the check, with the failure message of the check.
  EXPECT_FALSE(shown("Canvas/loading"));
  EXPECT_TRUE(shown("Canvas/tela2"));
  EXPECT_EQ(message(), "Erro de acesso ao sistema!");
  // Cancelling must end the request itself, not just hide the cover. The release that follows
  // shows that the accepting answer no longer has any effect.
  EXPECT_EQ(f->http.pending(), 0u);
  f->http.release();
  f->frames(2);
  EXPECT_FALSE(m().email);
  EXPECT_FALSE(m().logado);
  EXPECT_FALSE(shown("Canvas/tela2/grp_continuar"));
  EXPECT_FALSE(shown("Canvas/loading/btn_cancelar"));
}

TEST_F(EmailSignIn, AFailedReportLoadIsReadBeforeTheMenuOpens) {
  sign_in_answered("ana.souza", ok_text(R"({"email":"ana.souza@quillo.test"})"));
  struct Case {
    const char* what;
    bool cancel;
  };
  // The first case goes on from the sign-in above; the second needs a new engine and signs in
  // again, because the first has ended in the menu.
  for (const Case& c : {Case{"no connection", false}, Case{"cancelled after ten seconds", true}}) {
    SCOPED_TRACE(c.what);
    if (c.cancel) {
      restart();
      sign_in_answered("ana.souza", ok_text(R"({"email":"ana.souza@quillo.test"})"));
      f->http.answer("/telvo_app/quillo/load_user2.php", ok_text("[]"), {.held = true});
    } else {
      f->http.fail("/telvo_app/quillo/load_user2.php", "Could not connect to server");
    }
    f->run("tap Canvas/tela2/grp_continuar/btn_continuar");
    if (c.cancel) f->run("wait 10.1\ntap Canvas/loading/btn_cancelar");
    f->frames(60);
    // Sixty frames pass and the scene has not changed: the menu waits for the tap on OK, so the
    // message cannot vanish before it is read.
    EXPECT_EQ(scene_name(), "login_intro");
    EXPECT_FALSE(shown("Canvas/loading"));  // the cover would hide the message and take its taps
    ASSERT_TRUE(message_shown());
    EXPECT_EQ(message(), "Erro de acesso ao sistema!");
    f->run("tap Canvas/popUp_Box/btn_ok");
    f->frames(1);
    EXPECT_EQ(scene_name(), "menu");
    // A new student: the record is written from the initial state.
    EXPECT_EQ(record_of("ana.souza@quillo.test").ww_total, 4);
  }
}

// Enter on the keyboard sends the form as the sign-in button does; once the address is accepted
// the way on is the one control that stands out.
TEST_F(EmailSignIn, EnterSendsTheFormAndAnAcceptedAddressLeavesOneMainControl) {
  // Scripted before the typing, since the "type" command ends by sending the form.
  f->http.answer(kCheck, ok_text(R"({"email":"ana.souza@quillo.test"})"));
  f->run("type Canvas/tela2/email ana.souza");
  f->frames(2);
  // Exactly one request: Enter must not send the form twice.
  ASSERT_EQ(f->http.count(kCheck), 1u);
  EXPECT_TRUE(shown("Canvas/tela2/grp_continuar"));
  // White is the plain button colour here, so after acceptance the sign-in button has to be white
  // and the continue button must not be.
  EXPECT_EQ(f->view("Canvas/tela2/btn_entrar").image->color, Color::hex(0xFFFFFF));
  EXPECT_NE(f->view("Canvas/tela2/grp_continuar/btn_continuar").image->color, Color::hex(0xFFFFFF));
}

TEST_F(EmailSignIn, AnAccountUrlFromTheDocumentIsUsed) {
  testing::TempDir docs;
  const std::string doc = docs.path() + "/login_intro.json";
  {
    std::ifstream in(testing::source_assets() + "/scenes/login_intro.json");
    nlohmann::json j = nlohmann::json::parse(in);
    for (auto& c : j["components"])
      if (c["type"] == "login_intro") c["values"]["AccountURL"] = "https://contas.example/check";
    // The stream is a temporary, closed at the end of this statement, so the whole document is on
    // disk before the engine opens it.
    std::ofstream(doc) << j.dump();
  }
  auto t = table();
  for (auto& e : t)
    if (e.name == "login_intro") e.document = doc;
  // The engine is built here rather than by make(), which takes the unchanged table; the
  // components therefore have to be registered by hand as well.
  f = std::make_unique<testing::EngineFixture>(t);
  register_all(f->registry);
  open("login_intro");
  f->http.answer("https://contas.example/check", ok_text("{}"));
  f->run("tap Canvas/tela_inicial/btn_comecar");
  sign_in("ana");
  ASSERT_EQ(f->http.requests().size(), 1u);
  // An address given in the document is used whole, without the school server's host in front of
  // it.
  EXPECT_EQ(f->http.requests()[0].url, "https://contas.example/check");
}

}  // namespace
}  // namespace quillo::accounts_test
