/*
 * Runs the lesson screen: a board of four stamps, the activities that earn them, a five-step quiz,
 * the student's photo and a sticker scene that can be saved as a picture. Taps show and hide
 * panels, and the answers of the switch activities live in the active flags of child views. A pass
 * goes through award, which updates DataModel, saves through Functions and prepares the completion
 * card; WaitAndExit then usually swaps the activity for that card. BacktoMenu returns to the
 * board, where AcertaSelos reveals the stamps. The quiz counts its steps in vez, while AvancaCENA
 * walks the same screens with vez_id.
 */
#include "window_world/windowtotheworld.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/browser/browser.h"
#include "platform/device/device.h"
#include "platform/facets/sound.h"
#include "platform/files/files.h"
#include "platform/gallery/gallery.h"
#include "platform/picker/picker.h"
#include "platform/picture/picture.h"
#include "platform/scene/engine.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "state/photo_pick.h"
#include "window_world/lesson_links.h"

namespace quillo {

namespace {
// Children are addressed by position, so reordering a panel's children in the layout changes what
// the numbers in this code reach. A null panel gives null, which lets the two-level form chain
// without checks.
View* el(View* panel, size_t k) { return panel ? panel->child(k) : nullptr; }
View* el(View* panel, size_t k, size_t j) { return el(el(panel, k), j); }

void show(View* v) { set_active(v, true); }
void hide(View* v) { set_active(v, false); }
bool shown(View* v) { return v && v->active(); }

// The walk starts at v itself, so a view counts as lying in itself. A null view or panel gives
// false.
bool lies_in(const View* v, const View* panel) {
  for (const View* p = v; p && panel; p = p->parent())
    if (p == panel) return true;
  return false;
}

void move_up(View* v, float dy) {
  if (!v) return;
  const Vec2 p = v->screen_position();
  v->set_screen_position({p.x, p.y + dy});
}

// The animator is created on first use, so the view need not have one in the layout.
void set_alerta(View* v, int value) {
  if (!v) return;
  if (!v->animator) v->animator.emplace();
  v->animator->set_integer("alerta", value);
}

// A button's label is its child 0; the quiz reads answers from the same place.
void set_label_color(View* button, Color c) {
  View* label = el(button, 0);
  if (label && label->text) label->text->color = c;
}

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kYellow{255, 255, 0, 255};
// The right answer's button once a choice is made (the look's success tone, white text on it).
constexpr Color kRightFill{0x1E, 0x7D, 0x46, 255};
// The steps are numbered 0 to 4 in vez. The progress and score texts spell out the 5 themselves,
// and step_screen has its own bound, so a change of length touches those too.
constexpr int kQuizSteps = 5;

// What the completion card says of each activity and its stamp.
struct ActivityWords {
  const char* pt;
  const char* en;
  const char* emoji;
};
// Indexed by stamp number minus one: stamp 3 reads entry 2, the Grand Canyon.
constexpr ActivityWords kActivities[4] = {{"Nova York", "New York", "🗽"},
                                          {"Caça às fotos", "Photo hunt", "📸"},
                                          {"Grand Canyon", "Grand Canyon", "🏜️"},
                                          {"Quiz dos lugares", "Places quiz", "🗺️"}};

View* named(View* panel, std::string_view name) { return panel ? panel->find(name) : nullptr; }
}  // namespace

void windowtotheworld::Awake() {
  ultima_rotacao = DataModel::instance().ultima_rotacao;
  // Splits the text at line breaks into one expected answer per quiz step. "a\nb" gives two
  // entries, and "a\n" also gives two, the second empty, because from may equal the size once
  // more. An empty text leaves Respostas as it was.
  if (!Respostas_lines.empty()) {
    Respostas.clear();
    size_t from = 0;
    while (from <= Respostas_lines.size()) {
      const size_t nl = Respostas_lines.find('\n', from);
      Respostas.push_back(Respostas_lines.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
  }
  // The answer controls are found by their names, which are the lesson's own field names.
  for (int n = 1; n <= 19; ++n) Myswitch[n - 1] = find_view("Myswitch" + std::to_string(n));
  // View names count from 1 and the arrays from 0, so Tick1 is kept in Tick[0].
  for (int n = 1; n <= 5; ++n) Tick[n - 1] = find_view("Tick" + std::to_string(n));
  for (int n = 1; n <= 6; ++n) foto_grp[n - 1] = find_view("foto" + std::to_string(n) + "_grp");
  for (int k = 1; k <= 8; ++k) btn[k - 1] = find_view("btn00" + std::to_string(k));
}

void windowtotheworld::OnDisable() {
  // The picker is closed only while this screen's own request is waiting. The handler captures
  // this, so a request left open could answer a screen that is no longer in use.
  if (picker_registered_) services().picker->close();
  picker_registered_ = false;
}

void windowtotheworld::Start() {
  if (engine().is_tablet() && Activity4) {
    // The moves are in the layout's units: the same place on every tablet, upright or wide
    // (a wide tablet shows more than 2048 of them across, not more down).
    const float unit = scene().canvas_scale();
    if (View* e1 = el(Activity4, 1)) {
      e1->scale = {0.8f, 0.8f, 0.8f};
      move_up(e1, 220 * unit);
    }
    // Children 5 to 9 are the five quiz steps and 10 is the progress text, so they move up
    // together.
    for (size_t k : {2, 5, 6, 7, 8, 9, 10, 11}) move_up(el(Activity4, k), 400 * unit);
  }
  show(selos);
  // The photo starts hidden; showIMG at the end shows it again if a stored picture can be loaded.
  hide(MyPhoto);
  hide(jaGanhei);
  hide(jaGanhei2);
  show(videoObj);
  for (View* v : {Ganhei_over, Activity, Activity1, Activity2, Activity3, Activity3B, Activity4}) hide(v);
  ultima_rotacao = DataModel::instance().ultima_rotacao;
  // The stickers' homes are their places in the tray, taken before any can be dragged: a reset
  // before a photo is chosen, or after another photo is chosen, still puts them back there.
  StoreStickersPos();
  AcertaSelos();
  showIMG();
}

// ---- Board ----

void windowtotheworld::AcertaSelos() {
  // The saved flags are the source: they are copied into the screen's ok flags, then each earned
  // stamp swaps its pair of children on the board. Stamps not earned are left as the layout has
  // them.
  const DataModel& m = DataModel::instance();
  ok_1 = m.ww_selo1;
  ok_2 = m.ww_selo2;
  ok_3 = m.ww_selo3;
  ok_4 = m.ww_selo4;
  const bool earned[4] = {ok_1, ok_2, ok_3, ok_4};
  static const char* lines[4] = {"<quillo>ACERTEI O 1!", "<quillo>ACERTEI O 2!", "<quillo>completei o LEVEL 3",
                                 "<quillo>ACERTEI O 4!"};
  bool greeted = false;
  for (size_t n = 1; n <= 4; ++n) {
    if (!earned[n - 1]) continue;
    log(lines[n - 1]);
    // Stamp n owns children 2n - 2 and 2n - 1: for stamp 3, child 4 is hidden and child 5 shown.
    hide(el(selos, 2 * n - 2));
    show(el(selos, 2 * n - 1));
    // A stamp earned on this visit flies from the middle of the screen into its place, with the
    // stamp's ding.
    if (fresh_[n - 1]) {
      // Cleared at once, so the flight plays a single time however often the board is refreshed.
      fresh_[n - 1] = false;
      if (View* look = el(selos, 2 * n - 1)) play_fly(*look, engine().screen_size() * 0.5f);
      greeted = true;
    }
  }
  // Played after the loop, so two fresh stamps landing together make one sound.
  if (greeted) play_ui_sound(*this, UiSound::stamp);
}

// Fills the completion card for a stamp from 1 to 4; any other number, such as the 0 passed when
// an activity opens, gives the general wording. The score line is hidden for every card, so a
// caller that wants it must show it afterwards, as PassaVez does.
void windowtotheworld::set_card(int stamp) {
  View* card = el(jaGanhei, 0);
  View* art = named(card, "arte");
  View* words = named(card, "texto");
  set_active(named(card, "placar"), false);
  if (stamp < 1 || stamp > 4) {
    set_text(words, "Você terminou a atividade. Veja o seu quadro!\nYou finished the activity. Look at your board!");
    if (art && art->image) art->image->emoji = "🎉";
    return;
  }
  const ActivityWords& a = kActivities[stamp - 1];
  const std::string n = std::to_string(stamp);
  set_text(words, "Você terminou a Atividade " + n + ": " + a.pt + " e ganhou o carimbo " + n + "!\nYou finished Activity " +
                      n + ": " + a.en + " and earned stamp " + n + "!");
  if (art && art->image) art->image->emoji = a.emoji;
}

// Marks the stamp as fresh, which AcertaSelos consumes the next time the board is refreshed, and
// writes the card before the celebration so that its picture is the right one when it pops.
void windowtotheworld::announce_stamp(int n) {
  if (n < 1 || n > 4) return;
  fresh_[static_cast<size_t>(n - 1)] = true;
  set_card(n);
  // The chime and the confetti now, over whatever the activity shows; the ding when the stamp
  // lands on the board.
  celebrate(*this);
  if (View* art = named(el(jaGanhei, 0), "arte")) play_motion(*art, Motion::pop);
}

void windowtotheworld::start_timer() {
  if (!Functions) return;
  Functions->myTimer = 0;
  Functions->MeuTimer = 0;
  Functions->StartCount = true;
}

void windowtotheworld::stop_timer() {
  if (Functions) Functions->StartCount = false;
}

// n must be from 1 to 4: it indexes the three arrays without a check. Each array holds pointers to
// the fields of one kind, so entry n - 1 reaches the screen flag, the saved flag and the time of
// the same stamp.
void windowtotheworld::award(int n) {
  DataModel& m = DataModel::instance();
  bool* screen_flag[4] = {&ok_1, &ok_2, &ok_3, &ok_4};
  bool* earned[4] = {&m.ww_selo1, &m.ww_selo2, &m.ww_selo3, &m.ww_selo4};
  int32_t* time[4] = {&m.ww_tempoA, &m.ww_tempoB, &m.ww_tempoC, &m.ww_tempoD};
  const size_t k = static_cast<size_t>(n - 1);
  *screen_flag[k] = true;
  *time[k] = Functions ? Functions->MeuTimer : 0;
  stop_timer();
  // Tested before the saved flag is set, so ww_feitas grows only the first time a stamp is earned.
  // Repeating activity 2 replaces its time and leaves the count alone.
  if (!*earned[k]) m.ww_feitas += 1;
  *earned[k] = *screen_flag[k];
  // Saved after the flags, time and count are in DataModel, so the record is asked for with all of
  // them in place.
  if (Functions) Functions->Save("");
  else log("<quillo>lesson: no record service on this screen, the stamp is not written");
  announce_stamp(n);
}

// A label always starts the activity's time afresh, whatever the timer did before.
void windowtotheworld::clickLabel1() {
  start_timer();
  // Puts the general wording back, so the card does not still name the stamp of an earlier
  // activity if this one ends without an award.
  set_card(0);
  show(Activity1);
}
void windowtotheworld::clickLabel2() {
  start_timer();
  set_card(0);
  show(Activity2);
}
void windowtotheworld::clickLabel3() {
  start_timer();
  set_card(0);
  show(Activity3);
}
void windowtotheworld::clickLabel4() {
  start_timer();
  set_card(0);
  // vez_id starts over on each opening, but vez does not: a quiz left halfway reopens at the step
  // where it stood.
  vez_id = 0;
  // A quiz taken to its end leaves no step on screen: opening it again starts it afresh.
  if (vez == 4 && !answer_pending_ && !shown(step_screen(4))) {
    show(step_screen(0));
    for (size_t b : {2, 3})
      for (int s = 0; s <= 4; ++s) set_label_color(el(step_screen(s), b), kWhite);
    // Also sets the count of right answers back to zero, so the new run's score starts clean.
    clear_quiz_verdicts();
    vez = 0;
  }
  // Must follow the reset above, because the text is worked out from vez.
  show_quiz_progress();
  show(Activity4);
}

void windowtotheworld::SkipVideo() { hide(videoObj); }
void windowtotheworld::CLICA_START() { hide(Activity2); }

void windowtotheworld::GotoSelo1Parte2() {
  log("goto parte 2");
  hide(Activity2);
  hide(Ganhei_over);
}

void windowtotheworld::GotoSelo1Parte1() {
  log("volta parte 1");
  show(Activity2);
  hide(Ganhei_over);
}

void windowtotheworld::gotoNextScreen3() {
  hide(Activity3);
  show(Activity3B);
}

void windowtotheworld::gotoBackScreen3() {
  log("CLICKED BAK");
  show(Activity3);
  hide(Activity3B);
}

void windowtotheworld::gotoBackScreen4() {
  show(Activity4);
  hide(Ganhei_over);
}

void windowtotheworld::gotoNextScreen4() {
  hide(Activity4);
  show(jaGanhei);
  hide(selos);
  award(4);
}

// Awards stamp 1 without starting WaitAndExit, so the activity stays on screen, unlike after
// checkBtn.
void windowtotheworld::GanhaSelo1() {
  log("<quillo>Acertou!!");
  award(1);
  log("TIMER: " + std::to_string(DataModel::instance().ww_tempoA));
}

void windowtotheworld::aSelo2() {
  log("<quillo>Acertou!!");
  award(2);
  StartCoroutine(WaitAndExit());
}

// Unticks the five tick controls by hiding child 2 of each, the same child Click_Tick toggles,
// then leaves for the card without awarding anything.
void windowtotheworld::Goto_Selos() {
  for (View* t : Tick) hide(el(t, 2));
  StartCoroutine(WaitAndExit());
}

// Takes away the two views that checkBtn2 showed, then leaves for the card; the stamp was already
// awarded there.
void windowtotheworld::Goto_Selos2() {
  hide(el(Activity3B, 4));
  hide(el(Activity3B, 5));
  StartCoroutine(WaitAndExit());
}

// Despite its name this neither waits nor starts a routine: the card replaces Activity3 within the
// call.
void windowtotheworld::WaitAndExit3B() {
  hide(selos);
  show(jaGanhei);
  hide(Activity3);
}

void windowtotheworld::BackMenu_Selos() { StartCoroutine(WaitAndExit2()); }

void windowtotheworld::BackToGanhei() {
  hide(jaGanhei2);
  hide(jaGanhei);
  show(selos);
  show(Activity2);
}

// Resumes on the next frame, so the caller's remaining work is done before the panels change.
// Stamps and saving are the caller's business; this only puts the card in place of the board and
// the activities.
Step windowtotheworld::WaitAndExit() {
  co_await next_frame();
  hide(selos);
  show(jaGanhei);
  for (View* v : {resposta_activity2_1, resposta_activity2_2, resposta_activity2_3}) hide(v);
  hide(Activity);
  hide(Activity2);
  hide(Activity1);
  hide(Activity3);
  // The child is switched off as well as its panel, so it does not reappear when Activity3B is
  // next shown.
  hide(el(Activity3B, 5));
  hide(Activity3B);
  hide(Activity4);
}

Step windowtotheworld::WaitAndExit2() {
  log("<quillo>Mostrar os selos");
  co_await next_frame();
  hide(selos);
  hide(Activity1);
  // The stamps panel says how far the child has come, kindly when there is nothing yet.
  const DataModel& m = DataModel::instance();
  // Adds the four saved flags as 0 or 1. With stamps 1, 2 and 4 earned, have is 3 and the middle
  // wording below is used.
  const int have = int{m.ww_selo1} + int{m.ww_selo2} + int{m.ww_selo3} + int{m.ww_selo4};
  View* card = el(jaGanhei2, 0);
  const std::string n = std::to_string(have);
  if (have == 0)
    set_text(named(card, "texto"),
             "Você ainda não tem carimbos. Faça uma atividade e ganhe o primeiro!\nNo stamps yet. Do an activity to "
             "earn your first one!");
  else if (have < 4)
    set_text(named(card, "texto"), "Você tem " + n + " de 4 carimbos. Continue assim!\nYou have " + n +
                                       " of 4 stamps. Keep going!");
  else
    set_text(named(card, "texto"),
             "Os 4 carimbos são seus, viajante! Quer saber mais?\nAll 4 stamps are yours, traveller! Want to know more?");
  if (View* art = named(card, "arte"); art && art->image) art->image->emoji = have == 0 ? "🧳" : "🏅";
  show(jaGanhei2);
  for (View* v : {Activity3, Activity3B, Activity4, Ganhei_over}) hide(v);
}

// Returns to the board from wherever the student is and puts activities 1 and 2 back to their
// first step, so they open from the beginning next time. AcertaSelos comes last, once the board is
// showing, so the flight of a fresh stamp can be seen.
void windowtotheworld::BacktoMenu() {
  log("Back to menu ->");
  hide(Activity);
  // Leaving an activity without an award: its time is not counted on.
  stop_timer();
  show(el(Activity1, 1));
  // Each pair is a step of Activity1 and the result view inside it. For {4, 16}, child 16 of child
  // 4 is hidden, then child 4 itself, then child 5 next to it.
  const std::pair<size_t, size_t> a1[] = {{2, 13}, {4, 16}, {6, 14}, {8, 15}};
  for (auto [k, result] : a1) {
    hide(el(Activity1, k, result));
    hide(el(Activity1, k));
    hide(el(Activity1, k + 1));
  }
  hide(el(Activity1, 10));
  hide(Activity1);
  show(el(Activity2, 0));
  // The same pairing for Activity2, but here the view after each step needs no separate hiding.
  // Child 0, shown above, is its opening step.
  const std::pair<size_t, size_t> a2[] = {{1, 14}, {2, 13}, {3, 13}};
  for (auto [k, result] : a2) {
    hide(el(Activity2, k, result));
    hide(el(Activity2, k));
  }
  hide(el(Activity2, 4));
  hide(Activity2);
  for (View* v : {Activity3, Activity3B, Activity4, Ganhei_over}) hide(v);
  show(selos);
  hide(jaGanhei);
  hide(jaGanhei2);
  AcertaSelos();
}

void windowtotheworld::GotoMenu() {
  log("<quillo>VOLTEI PARA O MENU PRINCIPAL");
  // With a record service the scene name goes to Save; the scene is opened directly only when
  // there is none.
  if (Functions) Functions->Save("menu");
  else open_scene("menu");
}

// ---- Links ----

void windowtotheworld::open_link(const char* op, const char* log_line) {
  if (log_line) log(log_line);
  // op serves as both the settings key and the name in the log. An address that fails is_web_link,
  // which includes an empty one, is logged and never reaches the browser.
  const std::string url = lesson_link(*services().settings, op);
  if (!is_web_link(url)) {
    log(std::string("<quillo>lesson: the link of ") + op + " is not an http(s) address, not opened: \"" + url + "\"");
    return;
  }
  services().browser->open_url(url);
}

void windowtotheworld::Act1GOTOLINK() { open_link("Act1GOTOLINK", nullptr); }
void windowtotheworld::GOTOLINK_001() { open_link("GOTOLINK_001", nullptr); }
void windowtotheworld::OpenLink_t2() { open_link("OpenLink_t2", "CLICKED LINK NOVO"); }
void windowtotheworld::GOTOLINK_Act3() { open_link("GOTOLINK_Act3", "Abre link..."); }
void windowtotheworld::OpenLink1() { open_link("OpenLink1", nullptr); }
void windowtotheworld::OpenLink2() { open_link("OpenLink2", nullptr); }
void windowtotheworld::OpenLink3() { open_link("OpenLink3", nullptr); }
void windowtotheworld::aVideoRedirect() { open_link("aVideoRedirect", nullptr); }

// ---- Answer controls and checks ----

namespace {
void flip(View* v) {
  if (v) v->set_active(!v->active());
}
}  // namespace

// A switch is on when its child 1 is active; there is no separate variable, so whatever hides that
// child also clears the answer. Numbers outside 1 to 19 are ignored.
void windowtotheworld::Change_Switch(int n) {
  if (n >= 1 && n <= 19) flip(el(Myswitch[n - 1], 1));
}
// Ticks use child 2 as their mark and photo groups child 0, so the three kinds of control cannot
// share one index.
void windowtotheworld::Click_Tick(int n) {
  if (n >= 1 && n <= 5) flip(el(Tick[n - 1], 2));
}
void windowtotheworld::check_FotoGRP(int n) {
  if (n >= 1 && n <= 6) flip(el(foto_grp[n - 1], 0));
}

// A switch missing from the layout reads as off, so it satisfies a check that wants it off and
// fails one that wants it on.
bool windowtotheworld::switch_on(int n) const { return n >= 1 && n <= 19 && shown(el(Myswitch[n - 1], 1)); }

void windowtotheworld::play_success() {
  // The sound's view plays its cue beside the sound.
  if (audioSource2 && audioSource2->animator) audioSource2->animator->set_trigger("play");
  play_sound(audioSource2);  // a sound that cannot play says so in the log
}

void windowtotheworld::alert() {
  show(filtro);
  set_alerta(filtro, 1);
  StartCoroutine(WaitandRewind());
}

// Sets the animator's value back to 0 before hiding, so the filter does not carry the alert state
// into its next showing.
Step windowtotheworld::WaitandRewind() {
  co_await seconds(1);
  set_alerta(filtro, 0);
  hide(filtro);
}

// Awards stamp 1 without reading any switch, then clears the switches inside Activity1 and leaves
// for the card on the next frame.
void windowtotheworld::checkBtn() {
  log("<quillo>Acertou!!");
  award(1);
  log("TIMER: " + std::to_string(DataModel::instance().ww_tempoA));
  // Activity 1's own answers are cleared; switches 1 to 4 are the key of activity 3, whose
  // answers a pass of activity 1 must not take away.
  for (View* s : Myswitch)
    if (lies_in(s, Activity1)) hide(el(s, 1));
  StartCoroutine(WaitAndExit());
}

// The key is switch 1 on and switches 2, 3 and 4 off. Passing shows the answer in place of three
// text lines but awards nothing: stamp 3 is given by checkBtn2 in the second part.
void windowtotheworld::checkBtn3() {
  if (switch_on(1) && !switch_on(2) && !switch_on(3) && !switch_on(4)) {
    log("<quillo>Acertou!!");
    play_success();
    show(el(Activity3, 15));
    for (size_t k : {2, 4, 6}) hide(el(lista_textos, k));
    show(resposta_activity3);
  } else {
    log("<quillo>ERROU!");
    alert();
  }
}

// Completes activity 3 and shows the two views that Goto_Selos2 later hides. It does not leave the
// screen by itself.
void windowtotheworld::checkBtn2() {
  show(el(Activity3B, 4));
  show(el(Activity3B, 5));
  play_success();
  log("<quillo>Acertou!! 3");
  award(3);
}

// The key is switches 7 and 8 on and 9 off. checkBtn4 reads the same switches with a different
// key, and there is one set of flags for both.
void windowtotheworld::checkBtn2B() {
  log("==========> Clicked!");
  if (switch_on(7) && switch_on(8) && !switch_on(9)) {
    log("<quillo>Acertou!!");
    award(2);
    StartCoroutine(WaitAndExit());
  } else {
    log("<quillo>ERROU!");
    alert();
  }
}

// The key is switches 6, 7 and 9 on and 5 and 8 off. A pass stays on screen with the two children
// of child 11 swapped, until CenaFinal puts them back and leaves.
void windowtotheworld::checkBtn4() {
  if (!switch_on(5) && switch_on(6) && switch_on(7) && !switch_on(8) && switch_on(9)) {
    log("<quillo>Acertou!!");
    award(4);
    show(el(Activity4, 12));
    hide(el(Activity4, 11, 0));
    show(el(Activity4, 11, 1));
  } else {
    log("<quillo>ERROU!");
    alert();
  }
}

void windowtotheworld::erroSpam() { alert(); }

// Undoes what checkBtn3 showed and hid, and clears switches 1 to 5, before moving to the second
// part. Activity3 therefore opens unanswered the next time.
void windowtotheworld::VaiPara3B() {
  hide(el(Activity3, 15));
  for (size_t k : {2, 4, 6}) show(el(lista_textos, k));
  hide(resposta_activity3);
  for (int n = 1; n <= 5; ++n) hide(el(Myswitch[n - 1], 1));
  hide(Activity3);
  show(Activity3B);
}

// The reverse of checkBtn4's success view. Switches 5 to 9 return to child 0 shown and child 1
// hidden, the off state, and the stamps panel follows on the next frame.
void windowtotheworld::CenaFinal() {
  hide(el(Activity4, 12));
  show(el(Activity4, 11, 0));
  hide(el(Activity4, 11, 1));
  for (int n = 5; n <= 9; ++n) {
    show(el(Myswitch[n - 1], 0));
    hide(el(Myswitch[n - 1], 1));
  }
  StartCoroutine(WaitAndExit2());
}

// ---- Activity 4 ----

View* windowtotheworld::step_screen(int s) const {
  // Step s is child s + 5 of Activity4: step 0 is child 5 and step 4 is child 9. Any other step
  // gives null, which protects callers that pass a counter that has run past the end.
  return s >= 0 && s <= 4 ? el(Activity4, static_cast<size_t>(s) + 5) : nullptr;
}

void windowtotheworld::ClickAnswer(std::string control) {
  // One choice at a time: a second tap while the step moves on would skip a step.
  if (answer_pending_) return;
  // control is the name of the tapped button, not the answer; the answer is the text of the
  // button's label.
  View* choice = find_view(control);
  View* label = el(choice, 0);
  const std::string said = label && label->text ? label->text->text : std::string();
  log("-->" + control);
  log("RESPOSTA USER: " + said);
  if (label && label->text) label->text->color = kYellow;
  const bool has_entry = vez >= 0 && static_cast<size_t>(vez) < Respostas.size();
  // The label must equal the expected answer exactly, including case and spaces, so rewording a
  // button means changing Respostas as well.
  const bool right = has_entry && said == Respostas[static_cast<size_t>(vez)];
  log(right ? "CERTO!" : "Errado!");
  show(el(step_screen(vez), 1));
  // Set before the routine starts and cleared by PassaVez once the step has moved on; it is what
  // makes the early return above work.
  answer_pending_ = true;
  if (right) quiz_right_ += 1;
  show_quiz_verdict(choice, right);
  StartCoroutine(PassaVez());
}

// The marker over the step's picture tells right or wrong, and the right answer's button turns
// green, for the two seconds before the quiz goes on.
void windowtotheworld::show_quiz_verdict(View* chosen, bool right) {
  View* screen = step_screen(vez);
  // A step beyond the end of Respostas has no right answer to show: the marker then says the
  // answer was saved and no button turns green.
  const bool has_entry = vez >= 0 && static_cast<size_t>(vez) < Respostas.size();
  const std::string answer = has_entry ? Respostas[static_cast<size_t>(vez)] : std::string();
  View* marker_text = el(el(screen, 1), 0);
  if (right) set_text(marker_text, "✅ Certo! · Right!");
  else if (has_entry) set_text(marker_text, "A resposta certa · The right answer:\n" + answer);
  else set_text(marker_text, "✔ Resposta guardada · Answer saved");
  // Children 2 and 3 of a step are its two answer buttons. The right one is found by its label
  // text, so it is marked even when the other was tapped.
  for (size_t b : {2, 3}) {
    View* button = el(screen, b);
    View* label = el(button, 0);
    if (!has_entry || !button || !button->image || !label || !label->text || label->text->text != answer) continue;
    // The old colour is stored before it is overwritten; clear_quiz_verdicts needs it to restore
    // the button.
    recoloured_.emplace_back(button, button->image->color);
    button->image->color = kRightFill;
    // Only for a wrong choice: when the choice is right this is the chosen button, which gets its
    // own pop below.
    if (!right) play_motion(*button, Motion::pop);
  }
  if (chosen) play_motion(*chosen, right ? Motion::pop : Motion::shake);
  play_ui_sound(*this, right ? UiSound::success : UiSound::try_again);
}

// The list must be emptied once the colours are restored, or a later call would put old colours
// back again. It keeps plain pointers to the buttons, so it relies on those views still existing.
void windowtotheworld::clear_quiz_verdicts() {
  for (auto& [button, colour] : recoloured_)
    if (button->image) button->image->color = colour;
  recoloured_.clear();
  quiz_right_ = 0;
}

void windowtotheworld::show_quiz_progress() {
  View* progress = el(Activity4, 10);
  if (!progress || !progress->text) return;
  // vez counts from 0 and the text from 1: vez 0 reads as question 1 and vez 4 as question 5. The
  // clamp holds anything outside that range to its nearest end.
  const std::string n = std::to_string(std::clamp(vez + 1, 1, kQuizSteps));
  progress->text->text = "Pergunta " + n + " de 5\nQuestion " + n + " of 5";
}

Step windowtotheworld::PassaVez() {
  log("<quillo>Mostrar os selos");
  // Leaves the verdict visible for two seconds. answer_pending_ stays set meanwhile, so
  // ClickAnswer cannot change the step or the score.
  co_await seconds(2);
  hide(el(step_screen(vez), 1));
  hide(step_screen(vez));
  // vez 0 to 3 moves to the next step, so 3 leads to step 4. At 4 the quiz ends and vez stays
  // there with no step visible, which is the state clickLabel4 recognises to start afresh.
  if (vez <= 3) {
    vez += 1;
    show(step_screen(vez));
    answer_pending_ = false;
    show_quiz_progress();
  } else {
    answer_pending_ = false;
    // Must come before the score is written, because award fills the card through set_card, which
    // hides the score line.
    award(4);
    // The card shows the score: the stamp is the quiz's whatever the score.
    if (View* score = named(el(jaGanhei, 0), "placar")) {
      const std::string n = std::to_string(quiz_right_);
      set_text(score, "⭐ " + n + " de 5 · " + n + " of 5");
      show(score);
    }
    StartCoroutine(WaitAndExit());
  }
}

// Awards stamp 4 at once and rewinds the quiz to step 0 before leaving for the card, so the next
// opening needs no restart.
void windowtotheworld::ChamaProximo() {
  award(4);
  show(step_screen(0));
  for (int s = 1; s <= 4; ++s) hide(step_screen(s));
  for (size_t b : {2, 3})
    for (int s = 0; s <= 3; ++s) set_label_color(el(step_screen(s), b), kWhite);
  clear_quiz_verdicts();
  vez = 0;
  StartCoroutine(WaitAndExit());
}

// Here control is the answer text itself, copied into the label of the step's child 2, whereas
// ClickAnswer receives a view's name. Only steps 1 to 3 take it, but child 3 of Activity4 is shown
// in any case.
void windowtotheworld::PreencheResposta(std::string control) {
  log("==>" + std::to_string(vez_id) + control);
  if (vez_id >= 1 && vez_id <= 3) {
    View* label = el(step_screen(vez_id), 2, 0);
    if (label && label->text) label->text->text = control;
  }
  show(el(Activity4, 3));
}

// Moves by vez_id and judges no answer. From 3 it hides step 3, shows step 4 and leaves vez_id at
// 4; the next call hides step 4 and finishes through gotoNextScreen4, which awards the stamp.
void windowtotheworld::AvancaCENA() {
  if (vez_id >= 0 && vez_id <= 3) {
    hide(step_screen(vez_id));
    show(step_screen(vez_id + 1));
  } else {
    hide(step_screen(4));
    gotoNextScreen4();
  }
  vez_id += 1;
}

void windowtotheworld::SomaVez() { vez_id += 1; }

// ---- Lesson photo ----

namespace {
const char* orientation_label(int code) {
  static const char* names[8] = {"UP", "DOWN", "LEFT", "RIGHT", "UP_MIRRORED", "DOWN_MIRRORED", "LEFT_MIRRORED",
                                 "RIGHT_MIRRORED"};
  // A code outside 0 to 7 is reported as "UP" instead of reading past the table.
  return code >= 0 && code < 8 ? names[code] : "UP";
}

// The extension with its dot, taken from the file's own name only (folders may hold dots).
std::string extension_of(const std::string& path) {
  // "album.old/pic.jpg" gives ".jpg", while "album.old/pic" gives an empty string because its last
  // dot lies before the last slash.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

constexpr const char* kAlbum = "GalleryTest";
}  // namespace

void windowtotheworld::OpenCamera() {
  set_text(result_txt, " Abri camera...");
  say_photo("Escolha uma foto sua… · Choose a photo of you…");
  log("<quillo>Clicked camera");
  // One waiting request at most: opening again replaces the earlier handler.
  picker_registered_ = true;
  set_text(result_txt, "Android picker...");
  // The flag is raised before open, so an answer that arrives during the call still leaves it
  // cleared. The handler lowers it first for all outcomes, and OnDisable then has nothing to
  // close.
  services().picker->open(callback("image picker answer", [this](const PickResult& r) {
    picker_registered_ = false;
    switch (r.kind) {
      case PickResult::Kind::picked: OnImageSelect(r.path, r.orientation); break;
      case PickResult::Kind::error:
        log("<quillo>image picker: " + r.error);
        say_photo("Não deu para abrir as fotos · The photos could not be opened");
        break;
      // Giving up is not an error: the message is blanked and the earlier photo stays.
      case PickResult::Kind::cancelled: say_photo(""); break;
    }
  }));
  log("++++++++++++++++");
}

void windowtotheworld::OnImageSelect(const std::string& imgPath, int orientation) {
  const std::string name = orientation_label(orientation);
  log("<quillo> >> Peguei imagem..." + imgPath + " >>> " + name);
  set_text(result_txt, "Peguei imagem...>>" + name + " - " + orientation_label(1));
  // Named as the record will give the name back (well-formed UTF-8), or the photo is lost on reload.
  const std::string extension = text::sanitize(extension_of(imgPath));
  DataModel& m = DataModel::instance();
  // CopyFile saves the record, so the rotation must be in DataModel before the call; if no photo
  // is taken over, the old value returns. The new photo uses the screen's own ultima_rotacao, the
  // one show_image draws with, and not the turns RotateMyPhoto has since put in DataModel.
  const int before = m.ultima_rotacao;
  m.ultima_rotacao = ultima_rotacao;
  if (!CopyFile(imgPath, extension)) m.ultima_rotacao = before;
}

// Gives true only when the chosen file was a picture and its copy was made. Until then the stored
// name, the record and the view are untouched, so a failure keeps the earlier photo.
bool windowtotheworld::CopyFile(const std::string& source, const std::string& extension) {
  Files& f = *services().files;
  log(f.data_path(""));
  // Filled in by the copy step below, which captures it by reference, and read only after success.
  std::string name;
  // A file that is not a picture would replace the student's photo with nothing to show.
  const auto picture = take_picked_photo(*services().picker, source, {
      "<quillo>the chosen file is not a picture, the lesson photo is kept: " + source + ": ",
      "<quillo>the lesson photo could not be copied: ",
      [this](const std::string& line) { log(line); },
      [this](const std::string& message) {
        set_text(result_txt, message);
        say_photo(message);
      },
      [&](const Picture&, std::string* error) {
        const Date d = services().device->today();
        // The date parts are joined without padding: 7 March 2024 gives "202437", followed by the
        // random number and the extension. The name is meant to be distinct, not to be read back
        // as a date.
        name = "userImg_foto_" + std::to_string(d.year) + std::to_string(d.month) + std::to_string(d.day) +
               std::to_string(services().device->random_int(10001, 10065255)) + extension;
        return f.copy_no_replace(source, f.data_path(name), error);
      }});
  if (!picture) return false;
  show(MyPhoto);
  // Stores the bare file name, since show_image adds the data folder itself. It must be set before
  // Save and before show_image, which reads it from here.
  DataModel::instance().my_photo = name;
  if (Functions) Functions->Save("");
  show_image(picture.get());  // the copy holds the same bytes: no second decode
  say_photo("✅ Foto salva · Photo saved");
  show_toast(*this, "Foto salva · Photo saved");
  play_ui_sound(*this, UiSound::success);
  if (MyPhoto) play_motion(*MyPhoto, Motion::pop);
  return true;
}

void windowtotheworld::say_photo(const std::string& text) {
  View* box = selos ? selos->find("minha_foto") : nullptr;
  set_text(named(box, "mensagem"), text);
}

// why may be null; when given, it receives the reason for an empty result.
std::optional<Picture> windowtotheworld::LoadTexture(const std::string& path, std::string* why) {
  if (!services().files->is_file(path)) {
    if (why) *why = "no such file";
    return std::nullopt;
  }
  log("<quillo>FILE EXISTS!");
  return load_picture_file(path, why);
}

void windowtotheworld::showIMG() { show_image(nullptr); }

// A picture already in memory is passed as known and spares the file read; with null, the stored
// photo is loaded from the data folder. No stored name means nothing to show, and the view stays
// as it is.
void windowtotheworld::show_image(const Picture* known) {
  const std::string name = shown(DataModel::instance().my_photo);
  log("<quillo>Show image...>" + name + "/" + std::to_string(text::length(name)));
  if (name.empty()) return;
  const std::string path = services().files->data_path(name);
  std::string why;
  std::optional<Picture> loaded;
  if (known) log("<quillo>FILE EXISTS!");
  else loaded = LoadTexture(path, &why);
  // May point into loaded, so that variable has to live until the resampling below is done.
  const Picture* picture = known ? known : loaded ? &*loaded : nullptr;
  if (!picture) {
    // Logged only when something exists at the path, so a file that is there but unreadable can be
    // told from one that is gone.
    if (services().files->exists(path)) log("<quillo>lesson photo " + name + " is not a picture, not shown: " + why);
    return;
  }
  if (!MyPhoto) return;
  // The view gets its own 600 by 600 copy, so the caller's picture need not outlive this call.
  auto square = std::make_shared<Picture>(FunctionsClass::ResampleAndCrop(*picture, 600, 600));
  if (!MyPhoto->image) MyPhoto->image.emplace();
  MyPhoto->image->pixels = std::move(square);
  show(MyPhoto);
  MyPhoto->rotation = static_cast<float>(ultima_rotacao);
}

// Turns the view and the value in DataModel by 90 degrees each, both wrapping to 0: from 270 the
// sum is 360, which becomes 0. The screen's own ultima_rotacao is not changed and nothing is saved
// here.
void windowtotheworld::RotateMyPhoto() {
  DataModel& m = DataModel::instance();
  int a = m.ultima_rotacao;
  if (MyPhoto) MyPhoto->rotation = std::fmod(MyPhoto->rotation + 90.f, 360.f);
  a += 90;
  if (a == 360) a = 0;
  log(">>>>>>> ROTATION: " + std::to_string(a));
  m.ultima_rotacao = a;
}

// ---- Activity 3B: photo decoration ----

void windowtotheworld::ClickPHOTO(int n) {
  hide(Activity3);
  show(Activity3B);
  // The three photos are children 1 to 3 of child 2, so n must be from 1 to 3. All are hidden
  // first, which leaves just the chosen one showing.
  for (size_t k = 1; k <= 3; ++k) hide(el(Activity3B, 2, k));
  show(el(Activity3B, 2, static_cast<size_t>(n)));
}

// Slot k of my_obj belongs to button k, and a button missing from the layout leaves its slot
// unused. Calling this after a drag would make the dragged place the new home.
void windowtotheworld::StoreStickersPos() {
  for (size_t k = 0; k < btn.size(); ++k)
    if (btn[k]) my_obj[k] = btn[k]->screen_position();
}

// Relies on StoreStickersPos having run, which Start sees to; without it the stickers would go to
// positions that were never recorded.
void windowtotheworld::ZeraStickersPos() {
  for (size_t k = 0; k < btn.size(); ++k)
    if (btn[k]) btn[k]->set_screen_position(my_obj[k]);
}

void windowtotheworld::SaveImage() {
  Gallery& g = *services().gallery;
  Gallery::Permission p = g.permission();
  // The student is asked only when the system says asking is possible. The answer replaces p, so
  // the test below covers an earlier refusal and a fresh one alike.
  if (p == Gallery::Permission::should_ask) {
    p = g.request_permission();
    log("<quillo>Asking");
  }
  if (p != Gallery::Permission::granted) {
    log("<quillo>Not allowed");
    show_toast(*this, "Sem permissão para salvar na galeria. Peça ajuda a um adulto. · No permission to save to the "
                      "gallery. Ask an adult for help.", 3.5f);
    play_ui_sound(*this, UiSound::try_again);
    return;
  }
  const Vec2 size = engine().screen_size();
  log("<quillo>will get pixels from: " + std::to_string(static_cast<int>(size.x)) + " / " +
      std::to_string(static_cast<int>(size.y)));
  std::optional<Picture> screen = services().screen->capture();
  // Checked before the pixels are touched, so a failed capture writes neither the gallery picture
  // nor the SomeLevel copy.
  if (!screen || !screen->valid()) {
    log("<quillo>the screen could not be read, nothing saved");
    show_toast(*this, "Não deu para salvar a foto. Tente de novo. · The photo could not be saved. Try again.", 3.5f);
    play_ui_sound(*this, UiSound::try_again);
    return;
  }
  // The saved picture is red, green and blue: whatever alpha the capture carried is dropped.
  for (size_t k = 3; k < screen->rgba.size(); k += 4) screen->rgba[k] = 255;
  log("<quillo>Secondlast");
  const std::vector<std::string> taken = g.files(kAlbum);
  // Finds the lowest free number: with My_img_1.png and My_img_3.png in the album, the new picture
  // becomes My_img_2.png.
  int n = 1;
  while (std::find(taken.begin(), taken.end(), "My_img_" + std::to_string(n) + ".png") != taken.end()) ++n;
  std::string error;
  const bool saved = g.save_png(*screen, kAlbum, "My_img_" + std::to_string(n) + ".png", &error);
  if (!saved) log("<quillo>the picture was not saved to the gallery: " + error);
  // Told after the capture, so the message is not in the picture.
  if (saved) {
    show_toast(*this, "Foto salva na galeria · Photo saved to the gallery");
    play_ui_sound(*this, UiSound::success);
  } else {
    show_toast(*this, "A galeria não aceitou a foto. Tente de novo. · The gallery did not take the photo. Try again.",
               3.5f);
    play_ui_sound(*this, UiSound::try_again);
  }
  // Written whether or not the gallery accepted the picture. The name is fixed, unlike the
  // numbered names in the album.
  if (!save_png(services().files->data_path("SomeLevel"), *screen, /*alpha=*/false))
    log("<quillo>the screenshot SomeLevel could not be written");
  log("<quillo>Done screenshot");
}

}  // namespace quillo
