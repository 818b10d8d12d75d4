/*
 * Switches a screen between its tutorial layer and its activity by showing one set of views and
 * hiding the other. Both exits of Ar2_script pass ar_tempoB to leave_ar_activity, so either one
 * replaces that time.
 */
#include "activities/Ar2_script.h"

#include "activities/ar_activity.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

void Ar2_script::Start() {
  // Pairs with the ChangeTimer call that leave_ar_activity makes on the way out.
  if (Functions) Functions->ChangeTimer();
  set_active(turorial_grp, true);
  set_active(ImageTarget, false);
  set_active(ARcamera, false);
  set_active(mao_grp, true);
}

void Ar2_script::click_close() {
  set_active(turorial_grp, false);
  set_active(mao_grp, false);
  set_active(ImageTarget, true);
  set_active(ARcamera, true);
}

void Ar2_script::GotoMenu() { leave_ar_activity(*this, Functions, loading, &DataModel::instance().ar_tempoB, "menu"); }

void Ar2_script::GotoARMenu() {
  leave_ar_activity(*this, Functions, loading, &DataModel::instance().ar_tempoB, "AR-menu");
}

void AR2Behaviour::Start() {
  set_active(canvasTutorial, true);
  set_active(game, false);
}

void AR2Behaviour::CloseTutorial() {
  set_active(canvasTutorial, false);
  set_active(game, true);
}

}  // namespace quillo
