#pragma once
// Device and app information: version, date, pseudo-random numbers, text order of the device's language.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quillo {

struct Date {
  int year = 1970, month = 1, day = 1;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual std::string version() const = 0;
  virtual Date today() const = 0;
  // A pseudo-random integer in [lo, hi); lo when the range is empty.
  virtual int random_int(int lo, int hi) = 0;
  // Culture-sensitive comparison for the device's language: <0, 0, >0.
  virtual int compare(const std::string& a, const std::string& b) const = 0;
  void sort(std::vector<std::string>& v) const;
};

// Real device: build version, the local date, a seedable engine and an ICU collator.
class SystemDevice : public Device {
 public:
  explicit SystemDevice(std::string version, std::string language = "pt-BR", uint64_t seed = std::random_device{}());
  ~SystemDevice() override;
  std::string version() const override { return version_; }
  Date today() const override;
  int random_int(int lo, int hi) override;
  int compare(const std::string& a, const std::string& b) const override;

 private:
  struct Collator;
  std::string version_;
  std::mt19937_64 rng_;
  std::unique_ptr<Collator> collator_;
};

// Fixed date and seed; the same collator as the real device.
class FixedDevice : public SystemDevice {
 public:
  explicit FixedDevice(Date d = {2026, 12, 23}, uint64_t seed = 7, std::string version = "0.1.0-test")
      : SystemDevice(std::move(version), "pt-BR", seed), date_(d) {}
  Date today() const override { return date_; }
  Date date_;
};

}  // namespace quillo
