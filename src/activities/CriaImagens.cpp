/*
 * Fills a strip with shuffled clones of the photo templates, scrolls it left on each Update and
 * moves photos that leave the screen back to the right end. A tap reaches SelecionaFoto with two
 * indexes: the template index decides right or wrong, and the slot index addresses img, msk and
 * counted_. A wrong tap holds Update through PauseGame until WaitAndGo resumes it. Right taps
 * raise validouTodas, and Update, not the tap, ends the game when it reaches 11. Once final is 1,
 * Update does nothing more.
 */
#include "activities/CriaImagens.h"

#include <algorithm>
#include <string>

#include "platform/device/device.h"
#include "platform/scene/engine.h"
#include "platform/scene/feedback.h"
#include "platform/scene/scene.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "window_world/windowtotheworld.h"

namespace quillo {

// Photos and masks are both added to this layer, so a mask scrolls with its photo. Without a view
// named IMG_array the strip itself serves as the layer.
View* CriaImagens::strip_layer() const {
  if (!GRP_Array) return nullptr;
  if (GRP_Array->name == "IMG_array") return GRP_Array;
  View* v = GRP_Array->find("IMG_array");
  return v ? v : GRP_Array;
}

// Both divisions drop the remainder before scaling. A width of 1080 at scale 1.4 gives 1.4 * 360 +
// 1.4 * 135 = 693. Start has to settle scale before it places photos.
float CriaImagens::spacing() const {
  const int W = screen_width();
  return scale * static_cast<float>(W / 3) + scale * static_cast<float>(W / 8);
}

void CriaImagens::Start() {
  ListA.clear();
  for (int k = 0; k < kPhotos; ++k) ListA.push_back(k);
  FCertas = {2, 5, 6, 7, 8, 10, 12, 13, 18, 19, 20};
  const int W = screen_width();
  const int H = screen_height();
  float offset = 0;
  if (W == 1024 || W == 2048 || W == 1536 || W == 768) {
    if (imgGrp) {
      const Vec2 p = imgGrp->screen_position();
      imgGrp->set_screen_position({p.x, p.y + 200});
    }
    offset = -300;
  } else {
    if (GRP_Array) GRP_Array->scale = {1.4f, 1.4f, 1.4f};
    scale = 1.4f;
    offset = -200;
  }
  View* layer = strip_layer();
  if (!imgGrp || !layer || imgGrp->child_count() < static_cast<size_t>(kPhotos)) {
    log("<quillo>photo game: the layout does not hold 23 photo templates and a strip, the game is not built");
    // Setting final keeps Update from running on slots that were never filled.
    final = 1;
    return;
  }
  Vec2 at{-1000, static_cast<float>(H / 2) + offset};
  for (int i = 0; i < kPhotos; ++i) {
    // A draw without replacement: the chosen entry is erased from ListA at the end of the pass, so
    // each template lands in exactly one slot.
    const size_t k = static_cast<size_t>(services().device->random_int(0, static_cast<int>(ListA.size())));
    const int a = ListA[k];
    View* photo = layer->add_child(imgGrp->child(static_cast<size_t>(a))->clone());
    // Slot 0 stays at x = -1000; with a spacing of 693, slot 1 goes to -307 and slot 2 to 386.
    if (i > 0) at = {at.x + spacing(), at.y};
    photo->set_active(true);
    photo->name = "img" + std::to_string(i);
    photo->scale = {1, 1, 1};
    photo->set_screen_position(at);
    if (i == 0) {
      // The row's height comes from portrait screens; on a short landscape one it would put the
      // photos past the bottom edge, so the row is lifted just enough to show them whole.
      const float below = kRowMargin - photo->screen_bounds().y;
      // A bottom edge at -40 gives 24 + 40 = 64 pixels of lift. The change is made to `at`, so the
      // later photos take the same height.
      if (below > 0) {
        at.y += below;
        photo->set_screen_position(at);
      }
    }
    if (!photo->animator) photo->animator.emplace();
    if (!photo->button) photo->button.emplace();
    // The clone may carry handlers from its template; clearing them leaves SelecionaFoto as the
    // one tap action.
    photo->button->on_tap.clear();
    on_tap(photo, [this, a, i] { SelecionaFoto(a, i); });
    img[static_cast<size_t>(i)] = photo;
    template_of[static_cast<size_t>(i)] = a;
    ListA.erase(ListA.begin() + static_cast<long>(k));
    log("coloquei a img " + std::to_string(i));
  }
  // Whole pixels per Update, negative for leftward: a width of 1080 gives -10.
  speed = W / -100;
  show_count();
}

void CriaImagens::show_count() {
  const std::string n = std::to_string(validouTodas);
  set_text(placar, "Achei " + n + " de 11 · Found " + n + " of 11");
}

void CriaImagens::Update(float) {
  if (PauseGame || final == 1) return;
  if (validouTodas == 11) {
    log("FIM!");
    // Set first, so this branch runs once. The stamp flags are then set before Save is called.
    final = 1;
    DataModel& m = DataModel::instance();
    if (ww) ww->ok_2 = true;
    m.ww_selo2 = ww ? ww->ok_2 : true;
    if (Functions) Functions->Save("");
    log(std::string("GANHEI o 2! ->") + (m.ww_selo2 ? "True" : "False"));
    if (ww) ww->announce_stamp(2);
    StartCoroutine(WaitAndExit());
    return;
  }
  if (GRP_Array) {
    const Vec2 p = GRP_Array->screen_position();
    GRP_Array->set_screen_position({p.x + static_cast<float>(speed), p.y});
  }
  if (!img[0]) return;
  Posicoes.clear();
  for (View* v : img) Posicoes.push_back(v->screen_position().x);
  // Posicoes was filled in slot order, so an offset into it is also an index into img and msk.
  img_Esq = static_cast<int>(std::min_element(Posicoes.begin(), Posicoes.end()) - Posicoes.begin());
  img_Dir = static_cast<int>(std::max_element(Posicoes.begin(), Posicoes.end()) - Posicoes.begin());
  // A photo that has left the screen on the left comes back one spacing after the rightmost, so
  // the strip never runs dry however long the game lasts.
  View* left = img[static_cast<size_t>(img_Esq)];
  const Rect b = left->screen_bounds();
  // At most one photo moves per Update, and only when its right edge is past the left side. Its
  // mask is a separate view, so it has to be moved to the same place.
  if (b.x + b.w < 0) {
    const Vec2 right = img[static_cast<size_t>(img_Dir)]->screen_position();
    const Vec2 to{right.x + spacing(), right.y};
    left->set_screen_position(to);
    if (View* m = msk[static_cast<size_t>(img_Esq)]) m->set_screen_position(to);
  }
  Posicoes.clear();
}

void CriaImagens::set_alerta(int v) {
  if (!filtro) return;
  if (!filtro->animator) filtro->animator.emplace();
  filtro->animator->set_integer("alerta", v);
  // The overlay is seen only while it is shown.
  filtro->set_active(v != 0);
}

void CriaImagens::SelecionaFoto(int a, int i) {
  if (i < 0 || i >= kPhotos) return;
  const size_t s = static_cast<size_t>(i);
  const bool right = std::find(FCertas.begin(), FCertas.end(), a) != FCertas.end();
  if (right) {
    // A photo counts once. With 11 entries in FCertas and one slot per template, validouTodas
    // cannot pass 11.
    if (counted_[s] || final == 1) return;
    counted_[s] = true;
    log("CERTA!");
    if (img[s]->animator) img[s]->animator->set_trigger("someAnima");
    validouTodas += 1;
    show_count();
    play_ui_sound(*this, UiSound::success);
    play_motion(*img[s], Motion::pop);
    if (placar) play_motion(*placar, Motion::pop);
    if (mask_foto && strip_layer()) {
      View* m = strip_layer()->add_child(mask_foto->clone());
      m->name = "msk" + std::to_string(i);
      m->set_screen_position(img[s]->screen_position());
      // Placed now but kept hidden until ShowMask reveals it 0.4 seconds later.
      m->set_active(false);
      m->scale = {1, 1, 1};
      msk[s] = m;
      StartCoroutine(ShowMask(i));
    }
    return;
  }
  log("ERRO");
  play_ui_sound(*this, UiSound::try_again);
  if (img[s]) play_motion(*img[s], Motion::shake);
  // A second wrong tap during the pause finds speed already 0; saving that would leave the strip
  // standing still after WaitAndGo.
  if (!PauseGame) speed_antes = speed;
  PauseGame = true;
  set_alerta(1);
  speed = 0;
  StartCoroutine(WaitAndGo());
}

Step CriaImagens::ShowMask(int i) {
  co_await seconds(0.4);
  set_active(msk[static_cast<size_t>(i)], true);
  log("SHOW MASK");
}

Step CriaImagens::WaitAndGo() {
  co_await seconds(1);
  speed = speed_antes;
  set_alerta(0);
  PauseGame = false;
  log("ERRO HERE!!! <<<<<<<<<<<<<<<<<");
}

Step CriaImagens::WaitAndExit() {
  // The wait outlasts the 0.4 seconds of ShowMask, so the last photo's mask appears before the
  // panels change.
  co_await seconds(1);
  set_active(selos, false);
  set_active(jaGanhei, true);
  set_active(Activity, false);
}

}  // namespace quillo
