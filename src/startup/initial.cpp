/*
 * Opens nextScene one second after the first update. obbisok is the latch: once it is set, later
 * updates return before starting another wait. The .obb search only feeds the log.
 */
#include "startup/initial.h"

#include "platform/files/files.h"

namespace quillo {

void initial::Update(float) {
  log("<quillo>ANDROID GO!!!!!");
  const std::string path = services().files->assets_dir();
  const bool has_obb = path.find(".obb") != std::string::npos;
  log("<quillo>Procurar obb em: " + path + " ->>" + (has_obb ? "True" : "False"));
  if (obbisok) {
    log("NADA de OBB file...");
    return;
  }
  log("Achei o OBB file!");
  StartCoroutine(CheckSetUp());
  obbisok = true;
}

Step initial::CheckSetUp() {
  log("<quillo>Check called!");
  co_await seconds(1);
  open_scene(nextScene);
}

void initial::StartApp() { open_scene(nextScene); }

}  // namespace quillo
