/*
 * Refreshes the user list before the two-second wait begins, so the list is ready when
 * select_users opens. With no Functions set, the launch goes on with the list as it stands.
 */
#include "startup/intro.h"

#include <string>

#include "platform/analytics/analytics.h"
#include "platform/device/device.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

void intro::Start() {
  log("<quillo>Application Version : " + (services().device->version()));
  if (Functions) Functions->GetUsers();
  else log("<quillo>intro: no record service on this screen, the user list is not refreshed");
  StartCoroutine(PassarTempo());
  services().analytics->event("App launched");
}

Step intro::PassarTempo() {
  log(">>>" + std::to_string(DataModel::instance().users.size()) + " <> " + std::to_string(array_tamanho));
  co_await seconds(2);
  open_scene("select_users");
}

}  // namespace quillo
