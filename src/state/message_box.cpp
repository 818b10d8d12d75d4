/*
 * Dresses an already built message box for one kind of message: look_of picks the icon, title and
 * colour, and style_message_box writes them into the box's children by index, skipping a child the
 * box lacks.
 */
#include "state/message_box.h"

#include "platform/scene/view.h"

namespace quillo {

namespace {
struct Look {
  const char* icon;
  const char* title;
  uint32_t colour;  // title and OK
};

Look look_of(MsgKind kind) {
  switch (kind) {
    case MsgKind::error: return {"❌", "Erro · Error", 0xC0392B};
    case MsgKind::success: return {"✅", "Pronto! · Done!", 0x1E7D46};
    case MsgKind::notice: break;
  }
  return {"💬", "Aviso · Notice", 0x1F3A93};
}
}  // namespace

void style_message_box(View& box, MsgKind kind, const std::string& next, const std::string& say) {
  const Look l = look_of(kind);
  if (View* icon = box.child(message_box::kIcon); icon && icon->image) icon->image->emoji = l.icon;
  if (View* title = box.child(message_box::kTitle); title && title->text) {
    title->text->text = l.title;
    title->text->color = Color::hex(l.colour);
  }
  if (View* ok = box.child(message_box::kOk); ok && ok->image) ok->image->color = Color::hex(l.colour);
  if (View* line = box.child(message_box::kNext); line && line->text) {
    line->text->text = next;
    line->set_active(!next.empty());
  }
  // The message is hidden only when say is non-empty and a child with text can hold it, so a box
  // without that child still shows the message. Both are set on each call, undoing an earlier one.
  View* said = box.child(message_box::kSay);
  const bool saying = !say.empty() && said && said->text;
  if (saying) said->text->text = say;
  if (said) said->set_active(saying);
  if (View* text = box.child(message_box::kText)) text->set_active(!saying);
}

}  // namespace quillo
