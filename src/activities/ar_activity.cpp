/*
 * Closes a visit to an AR screen: it stores the time, updates the progress level, then saves or
 * opens the next scene.
 */
#include "activities/ar_activity.h"

#include "platform/scene/component.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"

namespace quillo {

void leave_ar_activity(Component& screen, FunctionsClass* functions, View* loading, int32_t* time_field,
                       const std::string& scene, const std::string& note) {
  DataModel& m = DataModel::instance();
  if (!time_field) {
    // Called only while StartCount is set, since the screens use the same call on entry.
    if (functions && functions->StartCount) functions->ChangeTimer();
    set_active(loading, true);
    screen.open_scene(scene);
    return;
  }
  *time_field = functions ? functions->MeuTimer : 0;
  // Never lowered: a time of the second activity means level 2, whatever the first says.
  if (m.ar_tempoA > 0) m.ar_feitas = 1;
  if (m.ar_tempoB > 0) m.ar_feitas = 2;
  // Comes after MeuTimer was copied, so this call cannot alter the recorded time.
  if (functions) functions->ChangeTimer();
  set_active(loading, true);
  if (!note.empty()) screen.log(note);
  if (functions) {
    functions->Save(scene);
  } else {
    screen.log("<quillo>AR: no record service on this screen; nothing saved");
    screen.open_scene(scene);
  }
}

}  // namespace quillo
