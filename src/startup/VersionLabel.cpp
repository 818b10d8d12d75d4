/*
 * Puts the prefix and the device's version into the label's text at start.
 */
#include "startup/VersionLabel.h"

#include "platform/device/device.h"
#include "platform/scene/view.h"

namespace quillo {

void VersionLabel::Start() {
  if (label && label->text) label->text->text = prefix + services().device->version();
}

}  // namespace quillo
