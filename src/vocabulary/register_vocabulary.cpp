/*
 * Describes four component types to the registry by name: their links to views and other
 * components, their plain values, and the methods that can be called as operations. Each string is
 * spelled like the member it stands for, and the member pointer beside it gives the registry
 * access to that member.
 */
#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"
#include "vocabulary/classroomObjs.h"
#include "vocabulary/practice.h"
#include "vocabulary/vocabulary.h"

namespace quillo {

// The compiler checks the member pointers but not the strings, so renaming a member does not
// rename its entry; whatever looks an entry up by its string must be changed along with it.
void register_vocabulary(Registry& r) {
  r.add<vocabulary>("vocabulary")
      .templ("Grupo", &vocabulary::Grupo)
      .ref("loading", &vocabulary::loading)
      .value("path", &vocabulary::path)
      .value("jsonString", &vocabulary::jsonString)
      .op("PreencheMenu", &vocabulary::PreencheMenu)
      .op("GotoClassroomObjects", &vocabulary::GotoClassroomObjects)
      .op("GotoMenu", &vocabulary::GotoMenu);

  // qtd_fotos, GlobalArr and sources have no entry here; practice reads them directly through its
  // board pointer.
  r.add<classroomObjs>("classroomObjs")
      .component("Functions", &classroomObjs::Functions, "FunctionsClass")
      .ref("loading", &classroomObjs::loading)
      .ref("Titulo", &classroomObjs::Titulo)
      .ref("result_txt", &classroomObjs::result_txt)
      .templ("Modelo_menu", &classroomObjs::Modelo_menu)
      .templ("Foto_modelo", &classroomObjs::Foto_modelo)
      .ref("ScrollView1", &classroomObjs::ScrollView1)
      .ref("ScrollView2", &classroomObjs::ScrollView2)
      .ref("BtnSolo", &classroomObjs::BtnSolo)
      .ref("BtnGrid", &classroomObjs::BtnGrid)
      .ref("pop_form", &classroomObjs::pop_form)
      .ref("text_form", &classroomObjs::text_form)
      .ref("text_record", &classroomObjs::text_record)
      .value("id", &classroomObjs::id)
      .value("InitMyFile", &classroomObjs::InitMyFile)
      .value("InitMyAudio", &classroomObjs::InitMyAudio)
      .value("ultima_rotacao", &classroomObjs::ultima_rotacao)
      .value("AudioFile", &classroomObjs::AudioFile)
      .op("InsertDefaultItens", &classroomObjs::InsertDefaultItens)
      .op("InsertPlusBtn", &classroomObjs::InsertPlusBtn)
      .op("realinhaFotos", &classroomObjs::realinhaFotos)
      .op("ChamaFoto", &classroomObjs::ChamaFoto)
      .op("click1view", &classroomObjs::click1view)
      .op("click4View", &classroomObjs::click4View)
      .op("PlaySom", &classroomObjs::PlaySom)
      .op("ChangeSAVEData", &classroomObjs::ChangeSAVEData)
      .op("GotoVocabulary", &classroomObjs::GotoVocabulary)
      .op("GotoMenu", &classroomObjs::GotoMenu)
      .op("ShowForm", &classroomObjs::ShowForm)
      .op("CancelForm", &classroomObjs::CancelForm)
      .op("Additem", &classroomObjs::Additem)
      .op("OpenCamera", &classroomObjs::OpenCamera)
      .op("SaveMic", &classroomObjs::SaveMic)
      .op("RecordMic", &classroomObjs::RecordMic)
      .op("StopMic", &classroomObjs::StopMic)
      .op("MyAnalyzer", &classroomObjs::MyAnalyzer)
      .op("OkForm", &classroomObjs::OkForm)
      .op("OuvirGravacao", &classroomObjs::OuvirGravacao);

  // The last argument for "board" must match the name under which classroomObjs is registered
  // above. Listen is the only operation, since the later steps of an attempt follow from Update;
  // of the attempt's progress only state and page are exposed, the timers and counters staying
  // private.
  r.add<practice>("practice")
      .component("board", &practice::board, "classroomObjs")
      .ref("button", &practice::button)
      .ref("label", &practice::label)
      .ref("meter", &practice::meter)
      .ref("meter_fill", &practice::meter_fill)
      .ref("feedback", &practice::feedback)
      .ref("feedback_text", &practice::feedback_text)
      .ref("feedback_stars", &practice::feedback_stars)
      .value("state", &practice::state)
      .value("page", &practice::page)
      .op("Listen", &practice::Listen);

  // No operation is needed: Start alone fills the text and decides whether the badge shows.
  r.add<spoken_words>("spoken_words").ref("label", &spoken_words::label).ref("text", &spoken_words::text);
}

}  // namespace quillo
