// The student's item list (the record's PlayerCards_Array): any text is read or refused, never
// a crash; a list it reads is written and read again to the same text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "vocabulary/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quillo::JsonHelper;
  const auto items = JsonHelper::FromJson(std::string(reinterpret_cast<const char*>(data), size));
  if (!items) return 0;
  const std::string text = JsonHelper::ToJson(*items, true);
  const auto again = JsonHelper::FromJson(text);
  if (!again || JsonHelper::ToJson(*again, true) != text) std::abort();
  return 0;
}
