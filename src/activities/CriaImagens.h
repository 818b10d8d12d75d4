#pragma once
// The photo-matching game of the lesson: a strip of 23 photos scrolls right to left without end;
// the student finds the 11 right ones. A wrong tap sets off the alert and stops the strip for a
// second. All 11 found: stamp 2 is marked, the record written, and the completion panel shown.

#include <array>
#include <vector>

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;
class windowtotheworld;

class CriaImagens : public Component {
 public:
  View* imgGrp = nullptr;     // the 23 photo templates, children 0 to 22
  View* GRP_Array = nullptr;  // the strip
  View* mask_foto = nullptr;  // laid over a right photo
  View* filtro = nullptr;     // the lesson's alert overlay ("alerta")
  View* selos = nullptr;
  View* jaGanhei = nullptr;
  View* Activity = nullptr;
  windowtotheworld* ww = nullptr;
  FunctionsClass* Functions = nullptr;
  View* placar = nullptr;     // "Achei n de 11": what the child has found so far

  static constexpr int kPhotos = 23;
  // Screen pixels kept between the photo row and the bottom edge where the row had to be lifted.
  static constexpr float kRowMargin = 24;
  std::array<View*, kPhotos> img{};
  std::array<View*, kPhotos> msk{};
  std::array<int, kPhotos> template_of{};  // template index of each slot
  std::vector<int> ListA;
  std::vector<int> FCertas;
  int validouTodas = 0;
  int final = 0;
  bool PauseGame = false;
  int speed = -5;
  int speed_antes = 0;
  float scale = 1;
  int img_Esq = 0, img_Dir = 0;
  std::vector<float> Posicoes;

  void Start() override;
  void Update(float dt) override;
  void SelecionaFoto(int a, int i);
  // Distance between neighbouring photos, in screen pixels.
  float spacing() const;

 private:
  Step ShowMask(int i);
  Step WaitAndGo();
  Step WaitAndExit();
  void set_alerta(int v);
  void show_count();
  View* strip_layer() const;
  std::array<bool, kPhotos> counted_{};
};

}  // namespace quillo
