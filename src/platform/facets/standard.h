#pragma once
// The standard facet kinds, one file each in this folder. register_standard_facets() puts them
// in the facet table (platform/scene/facet.h) in document order; the app, the tests and the
// benchmarks call it once at start-up, before any scene document is read.

#include <memory>

#include "platform/scene/facet.h"

namespace quillo {

void register_standard_facets();

std::unique_ptr<FacetKind> make_text_facet();
std::unique_ptr<FacetKind> make_image_facet();
std::unique_ptr<FacetKind> make_button_facet();
std::unique_ptr<FacetKind> make_dropdown_facet();
std::unique_ptr<FacetKind> make_input_facet();
std::unique_ptr<FacetKind> make_scroll_facet();
std::unique_ptr<FacetKind> make_animator_facet();
std::unique_ptr<FacetKind> make_arrange_facet();
std::unique_ptr<FacetKind> make_sound_facet();
std::unique_ptr<FacetKind> make_motion_facet();
std::unique_ptr<FacetKind> make_particles_facet();
std::unique_ptr<FacetKind> make_toast_facet();

}  // namespace quillo
