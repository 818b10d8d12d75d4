#include "platform/facets/standard.h"

namespace quillo {

void register_standard_facets() {
  FacetTable& t = facet_table();
  if (!t.empty()) return;  // once: kinds added by hand stay
  // Document order: the order keys are read, listed in messages, and drawn within a layer.
  t.add(make_text_facet());
  t.add(make_image_facet());
  t.add(make_button_facet());
  t.add(make_dropdown_facet());
  t.add(make_input_facet());
  t.add(make_scroll_facet());
  t.add(make_animator_facet());
  t.add(make_arrange_facet());
  t.add(make_sound_facet());
  // Drawn over the others: motion, then what paints over the whole screen.
  t.add(make_motion_facet());
  t.add(make_particles_facet());
  t.add(make_toast_facet());
}

}  // namespace quillo
