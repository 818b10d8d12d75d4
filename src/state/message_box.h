#pragma once
// The message box panel (the piece assets/scenes/pieces/message_box.json): which child is which,
// and how each kind of message looks. Screens that show their own box of the same build (the
// settings confirmation) read the same positions.

#include <cstddef>
#include <string>

namespace quillo {

class View;

namespace message_box {
constexpr size_t kIcon = 1;
constexpr size_t kTitle = 2;
constexpr size_t kOk = 3;
constexpr size_t kCancel = 4;
constexpr size_t kText = 5;  // the message itself
constexpr size_t kNext = 6;  // for errors: what to do next
// What the child reads in place of the message when the message is a fixed text that is not
// a child's words (English only, a server's wording). The message stays in kText, hidden.
constexpr size_t kSay = 7;
}  // namespace message_box

enum class MsgKind { notice, error, success };

// Sets the icon, title, OK colour and the "what next" line of a box for a kind of message.
// Boxes built without these children keep their own look; only the text child is required.
// A non-empty `say` is shown in place of the message text (kSay), which keeps its text.
void style_message_box(View& box, MsgKind kind, const std::string& next, const std::string& say = {});

}  // namespace quillo
