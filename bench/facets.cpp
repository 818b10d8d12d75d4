// The standard facet kinds, in the table before any benchmark builds views.
#include "platform/facets/standard.h"

namespace {

[[maybe_unused]] const bool standard_facets = [] {
  quillo::register_standard_facets();
  return true;
}();

}  // namespace
