// The user record reader: any bytes are read or refused, never a crash; a record it reads is
// written back and read again to the same values.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto first = quillo::read_record(std::span<const uint8_t>(data, size));
  if (!first) return 0;
  const auto again = quillo::read_record(quillo::write_record(first.value()));
  if (!again || !(again.value() == first.value())) std::abort();
  return 0;
}
