// School server answers: any body is parsed or refused without throwing, and what is parsed can
// be walked and printed (the screens log answers).

#include <cstdint>
#include <string>

#include "platform/json/answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const nlohmann::json j = quillo::parse_answer(std::string(reinterpret_cast<const char*>(data), size), why);
  if (j.is_discarded()) return 0;
  (void)j.dump(2);
  return 0;
}
