#pragma once
// The Window to the World lesson: one screen of panels. The stamp board with its four stamps, an
// intro video over it, four activities with their checks, and the completion and stamps panels.
// Panels are addressed by position (element k = k-th child): the document keeps that order.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;

class windowtotheworld : public Component {
 public:
  // Panels and views from the layout.
  View* lista_textos = nullptr;
  View* resposta_activity3 = nullptr;
  View* resposta_activity2_1 = nullptr;
  View* resposta_activity2_2 = nullptr;
  View* resposta_activity2_3 = nullptr;
  View* videoObj = nullptr;
  View* selos = nullptr;
  View* jaGanhei = nullptr;
  View* jaGanhei2 = nullptr;
  View* Ganhei_over = nullptr;
  View* Activity = nullptr;
  View* Activity1 = nullptr;
  View* Activity2 = nullptr;
  View* Activity3 = nullptr;
  View* Activity3B = nullptr;
  View* Activity4 = nullptr;
  View* Tick[5] = {};
  View* Myswitch[19] = {};
  View* foto_grp[6] = {};
  View* filtro = nullptr;
  View* audioSource2 = nullptr;
  View* MyPhoto = nullptr;
  View* result_txt = nullptr;
  FunctionsClass* Functions = nullptr;
  // Stickers of activity 3B, found by name (btn001..btn008).
  std::array<View*, 8> btn{};

  // State.
  bool ok_1 = false, ok_2 = false, ok_3 = false, ok_4 = false;
  int ultima_rotacao = 0;
  std::vector<std::string> Respostas{"The Hollywood Sign, California", "Times Square, New York",
                                     "Grand Canyon, Arizona", "Walt Disney World, Florida"};
  // The layout's own answer list, one entry a line; replaces the defaults when given.
  std::string Respostas_lines;
  int vez = 0;
  int vez_id = 1;

  void Awake() override;
  void Start() override;
  void OnDisable() override;

  // Board and panels.
  void AcertaSelos();
  void clickLabel1();
  void clickLabel2();
  void clickLabel3();
  void clickLabel4();
  void SkipVideo();
  void CLICA_START();
  void GotoSelo1Parte2();
  void GotoSelo1Parte1();
  void gotoNextScreen3();
  void gotoBackScreen3();
  void gotoBackScreen4();
  void gotoNextScreen4();
  void GanhaSelo1();
  void aSelo2();
  void Goto_Selos();
  void Goto_Selos2();
  void WaitAndExit3B();
  void BackMenu_Selos();
  void BackToGanhei();
  void BacktoMenu();
  void GotoMenu();
  Step WaitAndExit();
  Step WaitAndExit2();
  // Stamp n (1 to 4) earned: screen flag, time, count once, record written.
  void award(int n);

  // External links (settings "lesson_links").
  void Act1GOTOLINK();
  void GOTOLINK_001();
  void OpenLink_t2();
  void GOTOLINK_Act3();
  void OpenLink1();
  void OpenLink2();
  void OpenLink3();
  void aVideoRedirect();

  // Answer controls.
  void Change_Switch(int n);
  void Click_Tick(int n);
  void check_FotoGRP(int n);
  // One operation per control (Change_Switch7, Click_Tick2, check_Foto3GRP ...).
  template <int N>
  void Change_SwitchN() { Change_Switch(N); }
  template <int N>
  void Click_TickN() { Click_Tick(N); }
  template <int N>
  void check_FotoNGRP() { check_FotoGRP(N); }
  // Checks.
  void checkBtn();
  void checkBtn3();
  void checkBtn2();
  void checkBtn2B();
  void checkBtn4();
  void erroSpam();
  void VaiPara3B();
  void CenaFinal();
  // Activity 4: the answer quiz (by the tapped choice's name) and the fill-in steps.
  void ClickAnswer(std::string control);
  void ChamaProximo();
  void PreencheResposta(std::string control);
  void AvancaCENA();
  void SomaVez();
  bool answer_pending() const { return answer_pending_; }

  // Lesson photo: picked through the image picker, copied byte for byte into the data folder,
  // shown as a 600 x 600 square and turned in quarter turns.
  void OpenCamera();
  void AddPhoto() { OpenCamera(); }
  void OnImageSelect(const std::string& imgPath, int orientation);
  // False when nothing was recorded (copy refused or failed).
  bool CopyFile(const std::string& source, const std::string& extension);
  void showIMG();
  // showIMG with the picture already at hand (null: read the file).
  void show_image(const Picture* known);
  // Nothing when the file is missing or not a picture (`why` says which).
  std::optional<Picture> LoadTexture(const std::string& path, std::string* why = nullptr);
  void RotateMyPhoto();
  bool picker_registered() const { return picker_registered_; }

  // Activity 3B: decoration photo choice, sticker home positions, saving the screen.
  void ClickPHOTO(int n);
  void ClickPHOTO01() { ClickPHOTO(1); }
  void ClickPHOTO02() { ClickPHOTO(2); }
  void ClickPHOTO03() { ClickPHOTO(3); }
  void StoreStickersPos();
  void ZeraStickersPos();
  void SaveImage();
  // Home positions in screen pixels: the stickers' places in the tray when the screen starts.
  std::array<Vec2, 8> my_obj{};

  bool switch_on(int n) const;

  // What the child reads and hears beside the lesson's own steps (none of it changes them).
  // The completion card names the activity and stamp just earned; the board greets a stamp
  // earned on this visit when it next shows it.
  void announce_stamp(int n);
  // Right answers of the quiz taken now (the log's "CERTO!" lines), shown as "n de 5" at its end.
  int quiz_right() const { return quiz_right_; }
  // The child's message under the lesson photo; the status text beside it keeps the steps' own
  // lines for the log and the tests, hidden.
  void say_photo(const std::string& text);

 private:
  void alert();
  Step WaitandRewind();
  Step PassaVez();
  void open_link(const char* op, const char* log_line);
  View* step_screen(int s) const;
  void play_success();
  void start_timer();
  void stop_timer();
  void show_quiz_verdict(View* chosen, bool right);
  void clear_quiz_verdicts();
  void show_quiz_progress();
  void set_card(int stamp);
  bool answer_pending_ = false;
  bool picker_registered_ = false;
  int quiz_right_ = 0;
  // Stamps earned on this visit that the board has not shown yet.
  std::array<bool, 4> fresh_{};
  // Choice buttons recoloured as the right answer, with the colour they had.
  std::vector<std::pair<View*, Color>> recoloured_;
};
}  // namespace quillo
