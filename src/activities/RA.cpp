/*
 * Runs an AR screen that opens on an introduction, switches to the camera view in clickClose and
 * steps through instruction pages. vez holds the current page, and both exits replace ar_tempoA
 * through leave_ar_activity.
 */
#include "activities/RA.h"

#include "activities/ar_activity.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

namespace {
View* page(View* telas, int k) { return telas ? telas->child(static_cast<size_t>(k)) : nullptr; }
}  // namespace

void RA::Start() {
  num = 0;
  vez = 0;
  if (Functions) Functions->ChangeTimer();
  set_active(info_grp, true);
  set_active(intro3D, true);
  set_active(imageTarget, false);
  set_active(ArCamera, false);
  set_active(page(TELAS, 0), true);
  for (int k = 1; k <= 6; ++k) set_active(page(TELAS, k), false);
}

void RA::clickClose() {
  set_active(info_grp, false);
  set_active(intro3D, false);
  set_active(imageTarget, true);
  set_active(ArCamera, true);
}

// Pages advance while vez is 0 to 3, so page 4 is the last one opened. The next call hides that
// page and the button, and vez stays at 4.
void RA::TrocaTela() {
  set_active(page(TELAS, vez), false);
  if (vez > 3) {
    set_active(next_btn, false);
    return;
  }
  set_active(page(TELAS, vez + 1), true);
  num = 0;
  ++vez;
  log("VEZ ATUALIZADO: " + std::to_string(vez));
}

void RA::GotoMenu() { leave_ar_activity(*this, Functions, loading, &DataModel::instance().ar_tempoA, "menu"); }

void RA::Click_RA_menu() {
  leave_ar_activity(*this, Functions, loading, &DataModel::instance().ar_tempoA, "AR-menu",
                    "VOU SALVAR E IR EMBORA <-------------");
}

}  // namespace quillo
