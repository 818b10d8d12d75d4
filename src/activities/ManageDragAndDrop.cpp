#include "activities/ManageDragAndDrop.h"

#include "platform/scene/scene.h"
#include "platform/scene/view.h"
#include "window_world/windowtotheworld.h"

namespace quillo {

void ManageDragAndDrop::Start() {
  getTarget = view();
  if (getTarget) startPosition = getTarget->screen_position();
  if (!ww) return;
  for (size_t k = 0; k < obj.size(); ++k)
    if (ww->btn[k]) obj[k] = ww->btn[k]->screen_position();
}

void ManageDragAndDrop::BeginDrag() {
  if (view()) log(view()->name);
  myObject = view();
}

void ManageDragAndDrop::Drag() {
  const ViewEvent* e = event();
  if (getTarget && e) getTarget->set_screen_position(e->at);
}

void ManageDragAndDrop::Drop() {
  View* area = find_view("PHOTO_WW3");
  if (!myObject || !area) {
    if (!area) log("<quillo>no drop area PHOTO_WW3 for the sticker");
    return;
  }
  if (myObject->parent() == area) return;
  // The drop area may be drawn smaller or larger than the tray (a tablet's photo is scaled): the
  // sticker keeps the size the student dragged, not only its place.
  const Affine before = myObject->local_to_screen();
  scene().set_parent(*myObject, *area, true);
  const Affine after = myObject->local_to_screen();
  if (after.scale_x() > 0 && after.scale_y() > 0) {
    myObject->scale.x *= before.scale_x() / after.scale_x();
    myObject->scale.y *= before.scale_y() / after.scale_y();
  }
}

}  // namespace quillo
