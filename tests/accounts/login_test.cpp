// The enrolment sign-in: the branch directory's chained lists, the branch type, the six location
// options and the name that becomes the user id.

#include "accounts/login.h"
#include "accounts_fixture.h"
#include "platform/render/offscreen.h"

namespace quillo::accounts_test {
namespace {

// The path alone. The request goes to the directory_host setting with this appended, while the
// fake HTTP layer's answers and request counts are looked up by the path.
constexpr const char* kDirectory = "/filiais-zr/dadosc/get2";

// A directory row: five fields that are not read, then state, city, unit and branch type.
nlohmann::json row(const std::string& uf, const std::string& cidade, const std::string& unidade, const std::string& tipo) {
  // State, city, unit and type sit at indices 5 to 8, so a row needs at least nine elements. The
  // parameters follow that same order.
  return nlohmann::json::array({"1", "SP001", "Rua A, 10", "(11) 5555-0001", "01000-000", uf, cidade, unidade, tipo});
}

// Builds the full expected option list: the placeholder at index 0, the names, then a single-space
// entry at the end. The names must be passed in the order the screen should show them, since
// nothing is sorted here. An empty list of names gives just the two end entries.
std::vector<std::string> with_ends(const std::string& placeholder, std::vector<std::string> names) {
  names.insert(names.begin(), placeholder);
  names.push_back(" ");
  return names;
}

class EnrolmentSignIn : public AccountsTest {
 protected:
  // Opens the screen with the directory answer given, and lets the download end.
  // A second answer is for the next request (trying again).
  void open_with(HttpResult answer, std::optional<HttpResult> then = std::nullopt) {
    // The fixture is made first because the answers are registered on its HTTP fake, and they must
    // be there before open() since the screen sends its request as it opens. Tests that call this
    // in a loop get a fresh log and request count each time.
    make();
    f->http.answer(kDirectory, std::move(answer));
    // Answers for the same path are used in the order they were registered, so this one waits
    // until the opening request has taken the first.
    if (then) f->http.answer(kDirectory, std::move(*then));
    open("login");
    screen = f->scene().find_component_of<login>();
    // A fatal assertion returns from the function it stands in, which requires a void return type
    // and ends this helper rather than the calling test.
    ASSERT_NE(screen, nullptr);
    f->frames(2);
  }
  // Turns the rows into text so that the screen has to parse them as it would a real body.
  void open_with(const nlohmann::json& rows) { open_with(ok_text(rows.dump())); }

  // Returns the live dropdown, so options read through it reflect the latest refill. The name must
  // exist in the scene and belong to a dropdown, because neither pointer is checked.
  DropdownFacet& list(const std::string& name) { return *f->scene().find_by_name(name)->dropdown; }
  // Converts the entry's text to its position and picks it through the command runner, which makes
  // the change handler run as for a user. With the options "Selecione uma UF", "BA", "RJ", "SP", "
  // ", picking "SP" sends "pick DDUF 3". If a text occurs twice, the first one is taken.
  void pick(const std::string& name, const std::string& entry) {
    const auto& options = list(name).options;
    const auto it = std::find(options.begin(), options.end(), entry);
    // Stops before the subtraction below could turn a missing entry into an index one past the end
    // of the list.
    ASSERT_NE(it, options.end()) << name << " has no entry " << entry;
    f->run("pick " + name + " " + std::to_string(it - options.begin()));
  }
  // The order matters: picking a state fills the cities and picking a city fills the units, so
  // each later entry can be found only after the pick before it.
  void choose(const std::string& uf, const std::string& cidade, const std::string& unidade) {
    pick("DDUF", uf);
    pick("DDCidade", cidade);
    pick("DDUnidade", unidade);
  }
  // Child 0 of the name form is the branch variant and child 1 the franchise variant. Visibility
  // is taken through the hierarchy, so both read as hidden while the form itself is hidden.
  bool variant_shown(size_t k) { return f->view("Canvas/tela2").child(k)->active_in_hierarchy(); }
  // Puts the text straight into the input and submits with the button. The name form must already
  // be open, and no frame is run here, so a test has to run one before it looks for the next
  // scene.
  void type_name(const std::string& name) {
    f->view("Canvas/tela2/email").input->text = name;
    f->run("tap Canvas/tela2/btn_entrar");
  }

  // Borrowed from the open scene and set by open_with(). Tests that call open() themselves leave
  // it null and look at the views instead.
  login* screen = nullptr;
};

// Eighteen rows, deliberately unsorted and with repeats: SP comes before RJ and BA, São Paulo's
// rows are split between the start and the end, and Campinas has three units in reverse order. An
// expected list therefore matches only if the screen both sorts and removes duplicates.
const nlohmann::json kRows = [] {
  nlohmann::json rows = nlohmann::json::array();
  for (int k = 0; k < 10; ++k) rows.push_back(row("SP", "São Paulo", "Paulista " + std::to_string(k), "QMRT"));
  rows.push_back(row("RJ", "Rio de Janeiro", "Tijuca", "Filial"));
  rows.push_back(row("SP", "Águas de Lindóia", "Centro", "Franquia"));
  rows.push_back(row("SP", "Santos", "Gonzaga", "Franquia"));
  rows.push_back(row("BA", "Salvador", "Barra", "Filial"));
  rows.push_back(row("SP", "Campinas", "Taquaral", "Filial"));
  rows.push_back(row("SP", "Campinas", "Cambuí", "Franquia"));
  rows.push_back(row("SP", "Campinas", "Barão Geraldo", "QMRT"));
  rows.push_back(row("SP", "São Paulo", "Moema", "Filial"));
  return rows;
}();

TEST_F(EnrolmentSignIn, DownloadsTheDirectoryWhenItOpensAndListsEachStateOnce) {
  make();
  // A held answer stays back until release(), which leaves time to check the loading state and the
  // request itself before any row arrives.
  f->http.answer(kDirectory, ok_text(kRows.dump()), {.held = true});
  open("login");
  EXPECT_TRUE(shown("Canvas/loading"));
  EXPECT_FALSE(shown("Grp_Cidades"));
  EXPECT_FALSE(shown("Grp_Unidades"));
  EXPECT_FALSE(shown("OKButton"));
  ASSERT_EQ(f->http.requests().size(), 1u);
  EXPECT_EQ(f->http.requests()[0].method, HttpMethod::Get);
  EXPECT_EQ(f->http.requests()[0].url, f->settings.get(setting::directory_host) + kDirectory);
  EXPECT_TRUE(f->http.requests()[0].form.empty());

  f->http.release();
  f->frames(2);
  EXPECT_EQ(list("DDUF").options, with_ends("Selecione uma UF", {"BA", "RJ", "SP"}));
  // Index 0 is the placeholder, so no state counts as chosen after the download.
  EXPECT_EQ(list("DDUF").value, 0);
  EXPECT_FALSE(shown("Canvas/loading"));
  EXPECT_TRUE(f->log.has("<quillo>O WWW é: " + kRows.dump()));
  EXPECT_TRUE(f->log.has("<quillo>Espera o request..."));
  EXPECT_TRUE(f->log.has("<quillo>WWW Ok!: " + kRows.dump()));
  // Filling a list is no pick: nothing further appears.
  EXPECT_FALSE(f->log.has("<quillo>LOAD CIDADES <<<<<<<<"));
  EXPECT_FALSE(shown("Grp_Cidades"));
}

// Walks the whole chain from state to city to unit to OK, then goes back and changes the state to
// see which later steps keep their old content.
TEST_F(EnrolmentSignIn, ListsAreChainedAndSortedForTheDevicesLanguage) {
  open_with(kRows);
  // The steps still to come are shown greyed, and each goes as its step opens.
  EXPECT_TRUE(shown("passo_cidade"));
  EXPECT_TRUE(shown("passo_unidade"));
  EXPECT_TRUE(shown("passo_ok"));
  pick("DDUF", "SP");
  EXPECT_TRUE(shown("Grp_Cidades"));
  EXPECT_FALSE(shown("passo_cidade"));
  EXPECT_TRUE(shown("passo_unidade"));
  EXPECT_EQ(screen->UF, "SP");
  EXPECT_TRUE(f->log.has("<quillo>UF = SP"));
  // Accented names sort with their letters, not after "z" as bytes would.
  EXPECT_EQ(list("DDCidade").options,
            with_ends("Selecione uma Cidade", {"Águas de Lindóia", "Campinas", "Santos", "São Paulo"}));
  // Campinas stands in three rows but is inserted once, so repeats are dropped before an entry is
  // added.
  EXPECT_EQ(f->log.count("<quillo>Insere CIDADES ->>Campinas"), 1u);
  EXPECT_FALSE(shown("Grp_Unidades"));

  pick("DDCidade", "Campinas");
  EXPECT_TRUE(shown("Grp_Unidades"));
  EXPECT_FALSE(shown("passo_unidade"));
  EXPECT_TRUE(shown("passo_ok"));
  EXPECT_TRUE(f->log.has("<quillo>Cidade = Campinas"));
  EXPECT_EQ(list("DDUnidade").options, with_ends("Selecione uma Unidade", {"Barão Geraldo", "Cambuí", "Taquaral"}));
  EXPECT_FALSE(shown("OKButton"));

  pick("DDUnidade", "Cambuí");
  EXPECT_EQ(screen->Unidade, "Cambuí");
  EXPECT_TRUE(shown("OKButton"));
  EXPECT_FALSE(shown("passo_ok"));

  // Another state refills the cities only; the unit list, its group and OK stay as they were.
  pick("DDUF", "RJ");
  EXPECT_EQ(list("DDCidade").options, with_ends("Selecione uma Cidade", {"Rio de Janeiro"}));
  EXPECT_EQ(list("DDCidade").value, 0);
  // These are still the units of Campinas. The refilled city list went back to its placeholder
  // without running its change handler, and that handler is what refills the units.
  EXPECT_EQ(list("DDUnidade").options, with_ends("Selecione uma Unidade", {"Barão Geraldo", "Cambuí", "Taquaral"}));
  EXPECT_TRUE(shown("OKButton"));
  // One change handler per list, however often it is filled; refilling ran none.
  EXPECT_EQ(list("DDUF").on_change.size(), 1u);
  EXPECT_EQ(list("DDCidade").on_change.size(), 1u);
  EXPECT_EQ(list("DDUnidade").on_change.size(), 1u);
  // Two state picks, SP and then RJ, give two loads. The city list was filled both times, yet its
  // handler ran just for the one real pick.
  EXPECT_EQ(f->log.count("<quillo>LOAD CIDADES <<<<<<<<"), 2u);
  EXPECT_EQ(f->log.count("<quillo>Cidade = Campinas"), 1u);

  // The old unit is still shown; OK now finds no row for it.
  f->run("tap OKButton");
  EXPECT_EQ(message(), "Erro ao encontrar sua filial");
  EXPECT_TRUE(shown("Canvas/tela_inicial"));
}

// The placeholder and the blank last entry are ordinary entries to the handlers. Their text
// matches no row, so the next list gets nothing but its two ends, yet the next step still opens,
// up to the OK button.
TEST_F(EnrolmentSignIn, PickingAPlaceholderCountsAsAPickOfThatText) {
  open_with(kRows);
  pick("DDUF", "SP");
  pick("DDUF", "Selecione uma UF");
  EXPECT_EQ(screen->UF, "Selecione uma UF");
  EXPECT_EQ(list("DDCidade").options, with_ends("Selecione uma Cidade", {}));
  pick("DDUF", " ");
  EXPECT_EQ(list("DDCidade").options, with_ends("Selecione uma Cidade", {}));
  pick("DDCidade", " ");
  EXPECT_EQ(list("DDUnidade").options, with_ends("Selecione uma Unidade", {}));
  pick("DDUnidade", " ");
  EXPECT_TRUE(shown("OKButton"));
}

// Runs the path from the three picks to the name form once per type, each time on a one-row
// directory. "Filial" opens variant 0, while "QMRT" and "Franquia" share variant 1. Going back
// must show the first panel again and hide the form.
TEST_F(EnrolmentSignIn, TheBranchTypeChoosesTheFormVariant) {
  struct Case {
    const char* tipo;
    bool first;  // the branch variant, else the franchise variant
  };
  const Case cases[] = {{"Filial", true}, {"QMRT", false}, {"Franquia", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tipo);
    open_with(nlohmann::json::array({row("SP", "Santos", "Gonzaga", c.tipo)}));
    choose("SP", "Santos", "Gonzaga");
    f->run("tap OKButton");
    EXPECT_TRUE(f->log.has("<quillo>Vamos buscar o TIPO!"));
    EXPECT_TRUE(f->log.has(std::string("<quillo>ACHEI ==>") + c.tipo));
    EXPECT_EQ(screen->Filial, c.tipo);
    EXPECT_FALSE(shown("Canvas/tela_inicial"));
    EXPECT_TRUE(shown("Canvas/tela2"));
    EXPECT_EQ(variant_shown(0), c.first);
    EXPECT_EQ(variant_shown(1), !c.first);
    EXPECT_FALSE(message_shown());
    f->run("tap Canvas/tela2/btn_voltar");
    EXPECT_TRUE(shown("Canvas/tela_inicial"));
    EXPECT_FALSE(shown("Canvas/tela2"));
  }
}

// The two rows differ in type alone and are tried in both orders. With one order, a preference for
// a certain type would look the same as the last row winning.
TEST_F(EnrolmentSignIn, TheLastMatchingRowDecides) {
  const std::pair<const char*, const char*> orders[] = {{"Franquia", "Filial"}, {"Filial", "Franquia"}};
  for (const auto& [first, last] : orders) {
    SCOPED_TRACE(last);
    open_with(nlohmann::json::array({row("SP", "Ribeirão Preto", "Centro", first), row("SP", "Ribeirão Preto", "Centro", last)}));
    EXPECT_EQ(list("DDUF").options, with_ends("Selecione uma UF", {"SP"}));
    choose("SP", "Ribeirão Preto", "Centro");
    // Both rows name the same unit, so it is listed once and the student has no way to tell the
    // two apart.
    EXPECT_EQ(list("DDUnidade").options, with_ends("Selecione uma Unidade", {"Centro"}));
    f->run("tap OKButton");
    EXPECT_EQ(screen->Filial, last);
    EXPECT_EQ(variant_shown(0), std::string(last) == "Filial");
  }
}

// The chosen row exists here but its type is none of the known three, which ends in the same
// message as finding no row. The first panel stays open with its lists filled.
TEST_F(EnrolmentSignIn, AnUnknownTypeIsAnErrorAndTheStudentCanChooseAgain) {
  open_with(nlohmann::json::array({row("SP", "Santos", "Gonzaga", "Escritório"), row("SP", "Santos", "Ponta da Praia", "Filial")}));
  choose("SP", "Santos", "Gonzaga");
  f->run("tap OKButton");
  EXPECT_TRUE(f->log.has("<quillo>Erro ao encontrar sua filial"));
  EXPECT_EQ(message(), "Erro ao encontrar sua filial");
  // The child reads it in both languages; the box keeps the fixed text.
  EXPECT_FALSE(shown("Canvas/popUp_Box/msg"));
  EXPECT_EQ(f->view("Canvas/popUp_Box/say").text->text, "Não achamos a sua escola. · We could not find your school.");
  EXPECT_TRUE(shown("Canvas/tela_inicial"));
  EXPECT_FALSE(shown("Canvas/tela2"));
  f->run("tap Canvas/popUp_Box/btn_ok");
  // The state and city picks still hold after the message is closed, so another unit and OK are
  // enough.
  pick("DDUnidade", "Ponta da Praia");
  f->run("tap OKButton");
  EXPECT_TRUE(shown("Canvas/tela2"));
}

TEST_F(EnrolmentSignIn, TheSixOptionsSetTheLocationAndTheFormVariant) {
  open_with(kRows);
  // Starting and ending with 5 makes the form switch variants in both directions, from 5 to 0 and
  // from 4 to 5. It also means that each option is chosen while an earlier choice may still be
  // marked.
  for (int id : {5, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(id);
    f->run("tap Canvas/tela_inicial/link_opcoes");
    EXPECT_TRUE(shown("Canvas/tela1"));
    EXPECT_FALSE(shown("Canvas/tela_inicial"));
    f->run("tap Canvas/tela1/grp_options/opcao" + std::to_string(id));
    EXPECT_TRUE(f->log.has("<quillo>cliquei " + std::to_string(id)));
    EXPECT_EQ(m().localidade, id);
    EXPECT_FALSE(shown("Canvas/tela1"));
    EXPECT_TRUE(shown("Canvas/tela2"));
    EXPECT_EQ(variant_shown(0), id != 5);
    EXPECT_EQ(variant_shown(1), id == 5);
    View& options = f->view("Canvas/tela1/grp_options");
    for (size_t k = 0; k < 6; ++k) {
      // An option's child 0 is its unselected look and child 1 its selected one. Checking all six
      // shows that the new choice is marked and the previous mark is cleared.
      EXPECT_EQ(options.child(k)->child(0)->active(), static_cast<int>(k) != id) << k;
      EXPECT_EQ(options.child(k)->child(1)->active(), static_cast<int>(k) == id) << k;
    }
    f->run("tap Canvas/tela2/btn_voltar");
    EXPECT_TRUE(shown("Canvas/tela_inicial"));
  }
  // Leaving the options by the back button, without a choice, must also return to the first panel.
  f->run("tap Canvas/tela_inicial/link_opcoes");
  f->run("tap Canvas/tela1/btn_voltar");
  EXPECT_TRUE(shown("Canvas/tela_inicial"));
  EXPECT_FALSE(shown("Canvas/tela1"));
}

// The length is counted in characters: the accented name of 25 characters is refused although it
// takes 28 bytes, just like the plain one of 25 bytes. The names of 24, 26 and 0 characters pass.
// An accepted name must end up both in the app state and in a saved record, a refused one in
// neither.
TEST_F(EnrolmentSignIn, TheTypedNameBecomesTheUser) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"Conceição Brandão Ferraz", true},     // 24 characters
      {"Conceição Brandão Ferraz!", false},   // 25 characters, 28 bytes
      {"Conceição Brandão Ferraz!!", true},   // 26 characters
      {"abcdefghijklmnopqrstuvwxy", false},
      {"", true},  // written as userinfo_.dat, which the user list never shows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The app state outlives the fixture, so without this the name accepted in one case would
    // still be set when the next case expects none.
    DataModel::reset();
    open_with(kRows);
    // Calls the option handler directly, which opens the name form and sets the location that the
    // saved record must carry.
    screen->SelectItem(1);
    type_name(c.name);
    f->frames(1);
    if (c.accepted) {
      EXPECT_EQ(scene_name(), "menu");
      EXPECT_EQ(m().email, std::string(c.name));
      const PlayerData saved = record_of(c.name);
      EXPECT_EQ(saved.email, std::string(c.name));
      EXPECT_EQ(saved.localidade, 1);
    } else {
      EXPECT_EQ(scene_name(), "login");
      EXPECT_EQ(message(), "Name too big. Choose another name.");
      EXPECT_FALSE(shown("Canvas/loading"));
      EXPECT_FALSE(m().email);
      EXPECT_FALSE(has_record(std::string(c.name)));
    }
  }
  // The fixture is still that of the last case, the empty name, so this looks in the data folder
  // that case wrote to.
  EXPECT_TRUE(f->files.exists(data("userinfo_.dat")));
}

// Said as the menu opens: the toast is the engine's, so the menu's frames show it and it fades
// on the engine's clock.
TEST_F(EnrolmentSignIn, TheWelcomeToastShowsOverTheMenuThatOpens) {
  open_with(kRows);
  OffscreenShell shell(1080, 1920, "/nonexistent");
  ASSERT_TRUE(shell.ok());
  // The shell has to be attached before the frames below, since the pixels read later come from
  // what they draw.
  shell.attach(*f->engine);
  screen->SelectItem(1);
  type_name("Ana");
  f->frames(1);
  ASSERT_EQ(scene_name(), "menu");
  ASSERT_TRUE(f->engine->toast());
  EXPECT_EQ(f->engine->toast()->text, "Bem-vindo! · Welcome!");
  f->frames(20);
  // Inside the toast's dark box, near its left end, a little above the bottom of the screen.
  const Color box = shell.pixel(100, 258);
  // The three channels together must stay under 270, an average below 90, which means a dark
  // pixel.
  EXPECT_LT(box.r + box.g + box.b, 3 * 90) << "the toast is drawn over the menu";
  f->frames(180);
  EXPECT_FALSE(f->engine->toast()) << "gone after its seconds";
  const Color after = shell.pixel(100, 258);
  // The same spot must be brighter by more than 60 over the three channels once the toast is gone.
  // That shows the dark pixel came from the toast and not from the menu beneath it.
  EXPECT_GT(after.r + after.g + after.b, box.r + box.g + box.b + 60);
}

TEST_F(EnrolmentSignIn, AnExistingRecordOfTheNameIsReadBeforeItIsWritten) {
  open_with(kRows);
  DataModel stored;
  stored.email = std::string("Maria");
  stored.ww_feitas = 3;
  stored.localidade = 2;
  // Nothing in the sign-in steps sets this value, so finding 77 in the file afterwards shows that
  // the old record was loaded before the new one was written over it.
  stored.mv_tempoC = 77;
  write_record_for("Maria", stored);
  m().matricula = std::string("99999");  // left by an earlier user: the name must still be the id
  screen->SelectItem(5);
  type_name("Maria");
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(m().ww_feitas, 3);
  EXPECT_EQ(m().localidade, 2);  // the stored option replaces this visit's
  EXPECT_TRUE(m().logado);
  const PlayerData saved = record_of("Maria");
  EXPECT_EQ(saved.mv_tempoC, 77);
  EXPECT_EQ(saved.localidade, 2);
  // No file may appear under the leftover number, which would mean the record had been saved for
  // the earlier user.
  EXPECT_FALSE(has_record(std::string("99999")));
}

// Fills the app state with another student's data, signs in under a name without a record, and
// compares the result with a default state holding just the new name and location.
TEST_F(EnrolmentSignIn, ANewNameStartsFromTheInitialStateNotFromTheStudentBefore) {
  open_with(kRows);
  // The student picked before: progress, own items and a photo in the app state.
  DataModel before;
  before.matricula = std::string("20231234");
  before.ww_selo1 = before.ww_selo2 = true;
  before.ww_feitas = 2;
  before.mv_tempoC = 77;
  before.my_photo = std::string("userImg_a.jpg");
  before.PlayerCards_Array = std::string(R"([{"id":1}])");
  // The list of users belongs to the device and not to one student, so it is the one thing set
  // here that must survive the sign-in.
  before.users[0] = std::string("20231234");
  (*before.mv_clicks)[0] = 5;
  m() = before;
  screen->SelectItem(3);
  type_name("Nova");
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
  DataModel fresh;
  fresh.email = std::string("Nova");
  fresh.localidade = 3;  // chosen on this visit
  // Compares everything that goes into a record, so a leftover in a field not named in this test
  // would show up too.
  EXPECT_EQ(from_app_state(m()), from_app_state(fresh));
  EXPECT_EQ(record_of("Nova"), from_app_state(fresh));
  EXPECT_EQ(m().users[0], std::string("20231234"));  // the device's list stays
}

TEST_F(EnrolmentSignIn, ARecordThatCannotBeWrittenIsToldAndTheMenuOpensAfter) {
  open_with(kRows);
  // A folder where the record's temporary file must go.
  std::filesystem::create_directory(data("userinfo_Nova.dat.tmp"));
  screen->SelectItem(1);
  type_name("Nova");
  f->frames(5);
  // Even after several frames the menu has not opened: it waits until the message is closed, so
  // the student gets to read it.
  EXPECT_EQ(scene_name(), "login");
  EXPECT_FALSE(shown("Canvas/loading"));
  ASSERT_TRUE(message_shown());
  EXPECT_EQ(message(), FunctionsClass::kMsgNotSaved);
  // The failed write does not undo the sign-in. The name and the location stay in the app state
  // and go along to the menu.
  EXPECT_EQ(m().email, std::string("Nova"));
  f->run("tap Canvas/popUp_Box/btn_ok");
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(m().localidade, 1);
}

TEST_F(EnrolmentSignIn, ADirectoryThatNeverAnswersCanBeCancelledAfterTenSeconds) {
  make();
  // The first answer is held and stands for a server that stays silent; the second is left for the
  // retry.
  f->http.answer(kDirectory, ok_text(kRows.dump()), {.held = true});
  f->http.answer(kDirectory, ok_text(kRows.dump()));  // for trying again
  open("login");
  // The two waits fall on either side of the ten-second limit: at 9.9 seconds there is no cancel
  // button, at 10.1 there is.
  f->run("wait 9.9");
  EXPECT_TRUE(shown("Canvas/loading"));
  EXPECT_FALSE(shown("Canvas/loading/btn_cancelar"));
  f->run("wait 0.2");
  EXPECT_EQ(f->view("Canvas/loading/btn_cancelar/label").text->text, "Cancelar · Cancel");
  f->run("tap Canvas/loading/btn_cancelar");
  f->frames(2);
  // Back to the screen as before the request, with its failure message.
  EXPECT_FALSE(shown("Canvas/loading"));
  EXPECT_FALSE(shown("Canvas/loading/btn_cancelar"));
  EXPECT_TRUE(shown("Canvas/tela_inicial/cartao/erro_diretorio"));
  EXPECT_EQ(f->view("Canvas/tela_inicial/cartao/erro_diretorio/erro_texto").text->text, login::kMsgNoConnection);
  // Cancelling must withdraw the request as well as hide the loading view, so that nothing is left
  // waiting for an answer.
  EXPECT_EQ(f->http.pending(), 0u);
  // A late answer changes nothing; trying again works.
  f->http.release();
  f->frames(2);
  // The released answer holds three states, so an empty list shows that it was ignored.
  EXPECT_TRUE(list("DDUF").options.empty());
  f->run("tap Canvas/tela_inicial/cartao/erro_diretorio/btn_tentar");
  f->frames(2);
  EXPECT_EQ(list("DDUF").options, with_ends("Selecione uma UF", {"BA", "RJ", "SP"}));
}

// Each case opens the screen with one bad answer and queues a good one behind it. A failed
// connection has its own message, and the other failures share the one asking to try later,
// including valid JSON in which no usable row is found.
TEST_F(EnrolmentSignIn, AnUnreadableDirectorySaysSoAndCanBeFetchedAgain) {
  struct Case {
    const char* what;
    HttpResult answer;
    const char* message;
  };
  const Case cases[] = {
      {"no connection", failure("Could not connect to server"), login::kMsgNoConnection},
      {"server error", error_status(500, "Internal error"), login::kMsgTryLater},
      {"garbage", ok_text("<html>Bad gateway</html>"), login::kMsgTryLater},
      {"truncated", ok_text(R"([["1","SP001","Rua A","tel","cep","SP","Santos","Gon)"), login::kMsgTryLater},
      {"an object", ok_text(R"({"rows":[]})"), login::kMsgTryLater},
      {"no rows", ok_text("[]"), login::kMsgTryLater},
      {"rows not arrays", ok_text(R"(["SP", 5, {"uf":"SP"}, null])"), login::kMsgTryLater},
      {"deeply nested", ok_text(std::string(100000, '[') + std::string(100000, ']')), login::kMsgTryLater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataModel::reset();
    open_with(c.answer, ok_text(kRows.dump()));
    EXPECT_TRUE(shown("Canvas/tela_inicial/cartao/erro_diretorio"));
    EXPECT_EQ(f->view("Canvas/tela_inicial/cartao/erro_diretorio/erro_texto").text->text, c.message);
    EXPECT_FALSE(shown("Canvas/loading"));
    EXPECT_TRUE(list("DDUF").options.empty());
    // The error text is looked for only when the request itself failed. A body that arrived but
    // cannot be used has no such error to compare with.
    if (!c.answer.ok) {
      EXPECT_TRUE(f->log.has("<quillo>WWW Error: " + c.answer.error));
    }

    // Trying again asks once more and, with a good answer, fills the lists.
    f->run("tap Canvas/tela_inicial/cartao/erro_diretorio/btn_tentar");
    // Checked before any frame runs: the old message goes with the tap itself, not when the new
    // answer arrives.
    EXPECT_FALSE(shown("Canvas/tela_inicial/cartao/erro_diretorio"));
    f->frames(2);
    // One request from opening and one from the retry. The count starts at zero because
    // open_with() made a new fixture for this case.
    EXPECT_EQ(f->http.count(kDirectory), 2u);
    EXPECT_EQ(list("DDUF").options, with_ends("Selecione uma UF", {"BA", "RJ", "SP"}));
    EXPECT_FALSE(shown("Canvas/loading"));
  }
}

// One bad row must not cost the others. Rows 0 and 6 are good; rows 1 to 5 fail one by one as no
// array, one element short, a number as state, null as unit, and a type that is not a string.
TEST_F(EnrolmentSignIn, RowsThatCannotBeReadAreSkipped) {
  nlohmann::json rows = nlohmann::json::array();
  rows.push_back(row("SP", "Santos", "Gonzaga", "Filial"));
  rows.push_back("SP");                                                         // not an array
  rows.push_back(nlohmann::json::array({"1", "2", "3", "4", "5", "MG", "BH", "Savassi"}));  // 8 elements
  rows.push_back(nlohmann::json::array({"1", "2", "3", "4", "5", 31, "BH", "Savassi", "Filial"}));
  rows.push_back(nlohmann::json::array({"1", "2", "3", "4", "5", "PR", "Curitiba", nullptr, "Filial"}));
  rows.push_back(nlohmann::json::array({"1", "2", "3", "4", "5", "RS", "Porto Alegre", "Centro", {{"tipo", "Filial"}}}));
  // Positions that are not read may hold anything.
  rows.push_back(nlohmann::json::array({1, nullptr, {1, 2}, true, 5.5, "BA", "Salvador", "Barra", "QMRT", "extra"}));
  open_with(rows);
  // BA and SP come from the two good rows. MG, PR and RS are readable in their rows but must not
  // appear, since a row is dropped as a whole.
  EXPECT_EQ(list("DDUF").options, with_ends("Selecione uma UF", {"BA", "SP"}));
  EXPECT_FALSE(shown("Canvas/tela_inicial/cartao/erro_diretorio"));
  // The log names a skipped row by its zero-based position in the answer, hence 1 to 5.
  for (int k = 1; k <= 5; ++k) EXPECT_TRUE(f->log.contains("<quillo>Diretorio: linha " + std::to_string(k) + " ignorada")) << k;
  choose("BA", "Salvador", "Barra");
  f->run("tap OKButton");
  EXPECT_EQ(screen->Filial, "QMRT");
}

TEST_F(EnrolmentSignIn, TheEmailLinkOpensTheEmailSignIn) {
  open_with(kRows);
  f->run("tap Canvas/tela_inicial/link_email");
  EXPECT_EQ(scene_name(), "login_intro");
}

TEST_F(EnrolmentSignIn, EnterSendsTheNameForm) {
  open_with(kRows);
  // The commands are separated by line breaks and run in order. There is no tap on btn_entrar, so
  // the type command itself has to submit the form.
  f->run("tap Canvas/tela_inicial/link_opcoes\ntap Canvas/tela1/grp_options/opcao2\ntype Canvas/tela2/email Beatriz");
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(m().email, Text("Beatriz"));
}

// Every sign-in panel has a way back to the picker in its top bar.
TEST_F(EnrolmentSignIn, TheTopBarLeadsBackToThePickerFromEveryPanel) {
  // Each pair is a scene and the commands that lead to one of its panels; an empty string stands
  // for the panel shown on opening.
  const std::pair<const char*, const char*> panels[] = {
      {"login", ""},
      {"login", "tap Canvas/tela_inicial/link_opcoes"},
      {"login", "tap Canvas/tela_inicial/link_opcoes\ntap Canvas/tela1/grp_options/opcao2"},
      {"login_intro", ""},
      {"login_intro", "tap Canvas/tela_inicial/btn_comecar"}};
  for (const auto& [scene, steps] : panels) {
    // Drops the previous fixture before making a new one, so each panel is reached from a newly
    // opened scene.
    f.reset();
    make();
    // An answer is queued for the enrolment screen, which asks for the directory on opening.
    if (std::string(scene) == "login") f->http.answer(kDirectory, ok_text(kRows.dump()));
    open(scene);
    f->frames(2);
    if (*steps) f->run(steps);
    f->run("tap Canvas/barra_superior/home");
    EXPECT_EQ(scene_name(), "select_users") << scene << " " << steps;
  }
}

}  // namespace
}  // namespace quillo::accounts_test
