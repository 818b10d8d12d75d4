#pragma once
// What the AR activities and the snapshot screen share: leaving through one of their own
// controls records the visit's time and the area's progress, then saves.

#include <cstdint>
#include <string>

namespace quillo {

class Component;
class FunctionsClass;
class View;

// `time_field` is the app state's ar_tempoA or ar_tempoB; the field is replaced, never added to.
// Without one (a screen that counts for no activity) nothing is recorded: the timer stops and the
// scene opens.
void leave_ar_activity(Component& screen, FunctionsClass* functions, View* loading, int32_t* time_field,
                       const std::string& scene, const std::string& note = {});

}  // namespace quillo
