#pragma once
// A sticker of the lesson's photo decoration: it follows the finger and, when let go, sits on
// the decoration photo (under its drop area) where it was released.

#include <array>

#include "platform/scene/component.h"

namespace quillo {

class windowtotheworld;

class ManageDragAndDrop : public Component {
 public:
  windowtotheworld* ww = nullptr;
  View* getTarget = nullptr;
  View* myObject = nullptr;
  Vec2 startPosition;
  // The lesson's stickers where the screen started them.
  std::array<Vec2, 8> obj{};

  void Start() override;
  // Bound to the sticker's "begin_drag", "drag" and "end_drag" events.
  void BeginDrag();
  void Drag();
  void Drop();
};

}  // namespace quillo
