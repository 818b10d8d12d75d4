#include "activities/Photo_scene.h"

#include <algorithm>

#include "activities/ar_activity.h"
#include "platform/gallery/gallery.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "state/FunctionsClass.h"

namespace quillo {

View* Photo_scene::page(int k) const {
  View* holder = telas_grp ? telas_grp->child(0) : nullptr;
  return holder ? holder->child(static_cast<size_t>(k)) : nullptr;
}

View* Photo_scene::title_of(int k) const { return title ? title->child(static_cast<size_t>(k)) : nullptr; }

void Photo_scene::Start() {
  if (Functions) Functions->ChangeTimer();
  vez = 0;
}

void Photo_scene::ClickNEXT() {
  set_active(page(vez), false);
  if (vez > 1) {
    set_active(page(0), true);
    set_active(title_of(vez), false);
    set_active(title_of(0), true);
    vez = 0;
  } else {
    set_active(page(vez + 1), true);
    set_active(title_of(vez), false);
    set_active(title_of(vez + 1), true);
    ++vez;
  }
}

void Photo_scene::TakeAShot() { StartCoroutine(capture_after_frame()); }

// The capture is of the screen as drawn, so it waits for the frame to be drawn first.
Step Photo_scene::capture_after_frame() {
  co_await next_frame();
  Gallery& gallery = *services().gallery;
  if (gallery.permission() != Gallery::Permission::granted &&
      gallery.request_permission() != Gallery::Permission::granted) {
    log("<quillo>snapshot: no permission to write to the gallery");
    refuse("Sem permissão para salvar fotos. Peça ajuda a um adulto. · No permission to save photos. Ask an adult for "
           "help.");
    co_return;
  }
  auto shot = services().screen->capture();
  if (!shot) {
    log("<quillo>snapshot: the screen could not be read");
    refuse("Não deu para tirar a foto. Tente de novo. · The photo could not be taken. Try again.");
    co_return;
  }
  // The smallest free number, so no earlier capture is overwritten.
  const auto taken = gallery.files(album);
  int n = 1;
  while (std::find(taken.begin(), taken.end(), "Snapshot_" + std::to_string(n) + ".png") != taken.end()) ++n;
  const std::string name = "Snapshot_" + std::to_string(n) + ".png";
  std::string error;
  if (gallery.save_png(*shot, album, name, &error)) {
    log("<quillo>snapshot: " + album + "/" + name);
    // After the capture, so the message is not in the picture.
    show_toast(*this, "Foto salva · Photo saved");
    play_ui_sound(*this, UiSound::success);
  } else {
    log("<quillo>snapshot: " + error);
    refuse("A galeria não aceitou a foto. Tente de novo. · The gallery did not take the photo. Try again.");
  }
}

void Photo_scene::refuse(const std::string& why) {
  show_toast(*this, why, 3.5f);
  play_ui_sound(*this, UiSound::try_again);
}

// The frames are a screen of their own in the AR menu, not part of the board game: their visit
// counts for no activity, so the board's time in ar_tempoB is left as it was.
void Photo_scene::main_menu() { leave_ar_activity(*this, Functions, loading, nullptr, "menu"); }

void Photo_scene::back_menu() { leave_ar_activity(*this, Functions, loading, nullptr, "AR-menu"); }

}  // namespace quillo
