// Areas that are not built yet still show a finished-looking card with a way back.

#include "app/register_all.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace quillo {

namespace {
class ComingSoon : public Component {
 public:
  void Update(float) override {
    if (back_key_down()) open_scene("menu");
  }
  void GotoMenu() { open_scene("menu"); }
};
}  // namespace

void register_placeholders(Registry& r) { r.add<ComingSoon>("ComingSoon").op("GotoMenu", &ComingSoon::GotoMenu); }

}  // namespace quillo
