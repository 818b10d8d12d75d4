/*
 * Kinds sit in two parallel vectors, one owning and one of raw pointers that lookups walk, so slot
 * k must hold the same kind in both.
 */
#include "platform/scene/facet.h"

#include <stdexcept>
#include <string>

namespace quillo {

void FacetTable::add(std::unique_ptr<FacetKind> kind) {
  if (!kind) return;
  for (size_t k = 0; k < owned_.size(); ++k)
    if (owned_[k]->key() == kind->key()) {
      owned_[k] = std::move(kind);
      list_[k] = owned_[k].get();
      return;
    }
  // FacetList::push checks no bounds; this cap keeps its array from overflowing.
  if (owned_.size() >= FacetList::kMax) throw std::length_error("facet table: more than " + std::to_string(FacetList::kMax) + " kinds");
  owned_.push_back(std::move(kind));
  list_.push_back(owned_.back().get());
}

const FacetKind* FacetTable::find(std::string_view key) const {
  for (const FacetKind* k : list_)
    if (k->key() == key) return k;
  return nullptr;
}

FacetTable& facet_table() {
  static FacetTable table;
  return table;
}

}  // namespace quillo
