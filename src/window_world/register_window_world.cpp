/*
 * Registers the lesson screen, the video panel and the show/hide controls with the scene registry,
 * tying text names to C++ members. register_window_world is the entry point and hands the long
 * lesson list to register_lesson, which in turn leaves the numbered controls to register_toggles.
 * References, plain values and operations are registered by separate calls on the same type
 * builder.
 */
#include <string>
#include <utility>

#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"
#include "window_world/PanelControls.h"
#include "window_world/StreamVideo.h"
#include "window_world/windowtotheworld.h"

namespace quillo {

namespace {
// The answer controls' toggles: one operation per control, all the same family member.
template <int... N>
void register_toggles(TypeBuilder<windowtotheworld>& t, std::integer_sequence<int, N...>) {
  using W = windowtotheworld;
  ((t.op("Change_Switch" + std::to_string(N + 1), &W::Change_SwitchN<N + 1>)), ...);
  ((N < 5 ? (void)t.op("Click_Tick" + std::to_string(N + 1), &W::Click_TickN<(N < 5 ? N + 1 : 1)>) : (void)0), ...);
  ((N < 6 ? (void)t.op("check_Foto" + std::to_string(N + 1) + "GRP", &W::check_FotoNGRP<(N < 6 ? N + 1 : 1)>)
          : (void)0),
   ...);
}

// The builder is kept in t because it is used twice: for the chain of single members, then by
// register_toggles for the numbered families. A new operation on the lesson needs its own entry
// here, unless it belongs to one of those families.
void register_lesson(Registry& r) {
  using W = windowtotheworld;
  auto t = r.add<W>("windowtotheworld");
  // The text name and the member usually match, but not for "Respostas": it fills Respostas_lines,
  // one string with an answer per line, which the lesson's Awake splits into the Respostas list.
  // Functions is registered through component with its type name, unlike the view references
  // around it.
  t.ref("lista_textos", &W::lista_textos)
      .ref("resposta_activity3", &W::resposta_activity3)
      .ref("resposta_activity2_1", &W::resposta_activity2_1)
      .ref("resposta_activity2_2", &W::resposta_activity2_2)
      .ref("resposta_activity2_3", &W::resposta_activity2_3)
      .ref("videoObj", &W::videoObj)
      .ref("selos", &W::selos)
      .ref("jaGanhei", &W::jaGanhei)
      .ref("jaGanhei2", &W::jaGanhei2)
      .ref("Ganhei_over", &W::Ganhei_over)
      .ref("Activity", &W::Activity)
      .ref("Activity1", &W::Activity1)
      .ref("Activity2", &W::Activity2)
      .ref("Activity3", &W::Activity3)
      .ref("Activity3B", &W::Activity3B)
      .ref("Activity4", &W::Activity4)
      .ref("filtro", &W::filtro)
      .ref("audioSource2", &W::audioSource2)
      .ref("MyPhoto", &W::MyPhoto)
      .ref("result_txt", &W::result_txt)
      .component("Functions", &W::Functions, "FunctionsClass")
      .value("Respostas", &W::Respostas_lines)
      .value("vez_id", &W::vez_id)
      .op("AcertaSelos", &W::AcertaSelos)
      .op("clickLabel1", &W::clickLabel1)
      .op("clickLabel2", &W::clickLabel2)
      .op("clickLabel3", &W::clickLabel3)
      .op("clickLabel4", &W::clickLabel4)
      .op("SkipVideo", &W::SkipVideo)
      .op("CLICA_START", &W::CLICA_START)
      .op("GotoSelo1Parte2", &W::GotoSelo1Parte2)
      .op("GotoSelo1Parte1", &W::GotoSelo1Parte1)
      .op("gotoNextScreen3", &W::gotoNextScreen3)
      .op("gotoBackScreen3", &W::gotoBackScreen3)
      .op("gotoBackScreen4", &W::gotoBackScreen4)
      .op("gotoNextScreen4", &W::gotoNextScreen4)
      .op("GanhaSelo1", &W::GanhaSelo1)
      .op("aSelo2", &W::aSelo2)
      .op("Goto_Selos", &W::Goto_Selos)
      .op("Goto_Selos2", &W::Goto_Selos2)
      .op("WaitAndExit3B", &W::WaitAndExit3B)
      .op("BackMenu_Selos", &W::BackMenu_Selos)
      .op("BackToGanhei", &W::BackToGanhei)
      .op("BacktoMenu", &W::BacktoMenu)
      .op("GotoMenu", &W::GotoMenu)
      .op("WaitAndExit", &W::WaitAndExit)
      .op("WaitAndExit2", &W::WaitAndExit2)
      .op("Act1GOTOLINK", &W::Act1GOTOLINK)
      .op("GOTOLINK_001", &W::GOTOLINK_001)
      .op("OpenLink_t2", &W::OpenLink_t2)
      .op("GOTOLINK_Act3", &W::GOTOLINK_Act3)
      .op("OpenLink1", &W::OpenLink1)
      .op("OpenLink2", &W::OpenLink2)
      .op("OpenLink3", &W::OpenLink3)
      .op("aVideoRedirect", &W::aVideoRedirect)
      .op("checkBtn", &W::checkBtn)
      .op("checkBtn3", &W::checkBtn3)
      .op("checkBtn2", &W::checkBtn2)
      .op("checkBtn2B", &W::checkBtn2B)
      .op("checkBtn4", &W::checkBtn4)
      .op("erroSpam", &W::erroSpam)
      .op("VaiPara3B", &W::VaiPara3B)
      .op("CenaFinal", &W::CenaFinal)
      .op("ClickAnswer", &W::ClickAnswer)
      .op("ChamaProximo", &W::ChamaProximo)
      .op("PreencheResposta", &W::PreencheResposta)
      .op("AvancaCENA", &W::AvancaCENA)
      .op("SomaVez", &W::SomaVez)
      .op("showIMG", &W::showIMG)
      .op("OpenCamera", &W::OpenCamera)
      .op("AddPhoto", &W::AddPhoto)
      .op("RotateMyPhoto", &W::RotateMyPhoto)
      .op("ClickPHOTO01", &W::ClickPHOTO01)
      .op("ClickPHOTO02", &W::ClickPHOTO02)
      .op("ClickPHOTO03", &W::ClickPHOTO03)
      .op("StoreStickersPos", &W::StoreStickersPos)
      .op("ZeraStickersPos", &W::ZeraStickersPos)
      .op("SaveImage", &W::SaveImage);
  // The sequence runs from 0 to 18 and each N registers number N + 1: Change_Switch1 to
  // Change_Switch19, Click_Tick1 to Click_Tick5 and check_Foto1GRP to check_Foto6GRP. For N = 5
  // the tick branch does nothing, yet its template argument is still compiled, so it falls back to
  // 1 instead of naming a sixth tick. Growing a family means changing its bound here and the
  // matching array and range check in the lesson.
  register_toggles(t, std::make_integer_sequence<int, 19>{});
}

}  // namespace

void register_window_world(Registry& r) {
  // SkipVideo is registered here and on the lesson too, with different effects: this one stops the
  // clip and closes the panel only for the intro, while the lesson's hides its videoObj outright.
  r.add<StreamVideo>("StreamVideo")
      .ref("image", &StreamVideo::image)
      .value("videoToPlay", &StreamVideo::videoToPlay)
      .ref("videoObj", &StreamVideo::videoObj)
      .ref("loading", &StreamVideo::loading)
      .ref("PlayBTN", &StreamVideo::PlayBTN)
      .ref("PauseBTN", &StreamVideo::PauseBTN)
      .ref("progressBar", &StreamVideo::progressBar)
      .ref("skipBtn", &StreamVideo::skipBtn)
      .value("playingVideo", &StreamVideo::playingVideo)
      .value("video_id", &StreamVideo::video_id)
      .value("prepare_limit", &StreamVideo::prepare_limit)
      .op("PlayPauseVideo", &StreamVideo::PlayPauseVideo)
      .op("StopVideo", &StreamVideo::StopVideo)
      .op("SkipVideo", &StreamVideo::SkipVideo);
  register_lesson(r);
  // Show and Hide take a string, the path of the view to switch, so one pair of operations serves
  // many controls.
  r.add<PanelControls>("PanelControls").op("Show", &PanelControls::Show).op("Hide", &PanelControls::Hide);
}

}  // namespace quillo
