#pragma once
// Textures by key under a count and a byte budget, the least recently used dropped first: the
// renderer's shape, text, emoji and picture caches.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

#include "platform/render/painter.h"

namespace quillo {

inline void release(CachedTex& t) {
  if (t.tex) SDL_DestroyTexture(t.tex);
  if (t.surface) SDL_FreeSurface(t.surface);
  t.tex = nullptr;
  t.surface = nullptr;
}

// Textures by key, least recently used dropped first, bounded by count and bytes.
template <class K, class Hash = std::hash<K>>
class TexLru {
 public:
  TexLru(size_t max_entries, size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}
  ~TexLru() { clear(); }
  TexLru(const TexLru&) = delete;
  TexLru& operator=(const TexLru&) = delete;

  CachedTex* find(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }
  CachedTex* put(const K& k, CachedTex t) {
    if (auto it = index_.find(k); it != index_.end()) erase(it->second);
    items_.emplace_front(k, t);
    index_[k] = items_.begin();
    bytes_ += t.bytes;
    // Never drop the entry just added, even when it alone is over the byte budget.
    while (items_.size() > 1 && (items_.size() > max_entries_ || bytes_ > max_bytes_)) erase(std::prev(items_.end()));
    return &items_.front().second;
  }
  void clear() {
    while (!items_.empty()) erase(items_.begin());
  }
  template <class Pred>
  void erase_if(Pred pred) {
    for (auto it = items_.begin(); it != items_.end();) {
      auto next = std::next(it);
      if (pred(it->first)) erase(it);
      it = next;
    }
  }
  void set_max_bytes(size_t b) {
    max_bytes_ = b;
    while (items_.size() > 1 && bytes_ > max_bytes_) erase(std::prev(items_.end()));
  }
  size_t size() const { return items_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  using Items = std::list<std::pair<K, CachedTex>>;
  void erase(typename Items::iterator it) {
    release(it->second);
    bytes_ -= it->second.bytes;
    index_.erase(it->first);
    items_.erase(it);
  }
  size_t max_entries_, max_bytes_;
  size_t bytes_ = 0;
  Items items_;
  std::unordered_map<K, typename Items::iterator, Hash> index_;
};

struct PictureKeyHash {
  size_t operator()(const PictureKey& k) const {
    uint64_t h = k.id * 0x9E3779B97F4A7C15ull;
    for (int v : {k.w, k.h, k.radius, k.crop.x, k.crop.y, k.crop.w, k.crop.h}) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
    return static_cast<size_t>(h);
  }
};

}  // namespace quillo
