#include "platform/scene/feedback.h"

// Stand-ins until the motion and sound pieces land: every call is safe and does nothing.
namespace quillo {

void play_ui_sound(const Component&, UiSound) {}
void show_toast(const Component&, const std::string&, float) {}
void celebrate(const Component&, bool) {}
void play_motion(View&, Motion) {}
void stop_motion(View&) {}

}  // namespace quillo
