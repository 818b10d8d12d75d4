/*
 * Answers questions about the date, random numbers and text order from the system clock, a seeded
 * engine and an ICU collator. Sorting goes through the virtual compare(), which falls back to
 * plain byte order when ICU offers no collator or reports an error.
 */
#include "platform/device/device.h"

#include <algorithm>
#include <ctime>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quillo {

struct SystemDevice::Collator {
  std::unique_ptr<icu::Collator> icu;
};

void Device::sort(std::vector<std::string>& v) const {
  // Stable, so texts the collator calls equal keep their order.
  std::stable_sort(v.begin(), v.end(), [this](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
}

SystemDevice::SystemDevice(std::string version, std::string language, uint64_t seed)
    : version_(std::move(version)), rng_(seed), collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  collator_->icu.reset(icu::Collator::createInstance(icu::Locale::forLanguageTag(language, status), status));
  if (U_FAILURE(status)) collator_->icu.reset();
}

SystemDevice::~SystemDevice() = default;

Date SystemDevice::today() const {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int SystemDevice::random_int(int lo, int hi) {
  if (hi <= lo) return lo;
  // The distribution includes both ends, hence hi - 1 for the half-open range.
  std::uniform_int_distribution<int> d(lo, hi - 1);
  return d(rng_);
}

int SystemDevice::compare(const std::string& a, const std::string& b) const {
  if (!collator_->icu) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const auto r = collator_->icu->compareUTF8(a, b, status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace quillo
