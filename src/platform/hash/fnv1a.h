#pragma once
// FNV-1a: a small, stable hash. Record file names, baked file names and repaint checks use it,
// so its values must never change between builds or devices.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillo::hash {

inline constexpr uint64_t kFnv64Basis = 14695981039346656037ull;
inline constexpr uint64_t kFnv64Prime = 1099511628211ull;
inline constexpr uint32_t kFnv32Basis = 2166136261u;
inline constexpr uint32_t kFnv32Prime = 16777619u;

template <class U>
constexpr U fnv1a(const void* p, size_t n, U h) {
  constexpr U prime = sizeof(U) == 8 ? static_cast<U>(kFnv64Prime) : static_cast<U>(kFnv32Prime);
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) h = static_cast<U>((h ^ b[i]) * prime);
  return h;
}

inline uint64_t fnv1a64(std::string_view s, uint64_t h = kFnv64Basis) { return fnv1a<uint64_t>(s.data(), s.size(), h); }
inline uint32_t fnv1a32(std::string_view s, uint32_t h = kFnv32Basis) { return fnv1a<uint32_t>(s.data(), s.size(), h); }

}  // namespace quillo::hash
