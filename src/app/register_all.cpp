#include "app/register_all.h"

#include "platform/facets/standard.h"
#include "platform/scene/registry.h"

namespace quillo {

void register_all(Registry& r) {
  register_standard_facets();  // the view keys the documents use, before any is read
  register_state(r);
  register_startup(r);
  register_accounts(r);
  register_checkpoints(r);
  register_window_world(r);
  register_vocabulary(r);
  register_activities(r);
  register_pieces(r);
}

}  // namespace quillo
