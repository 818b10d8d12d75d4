/*
 * Exports the module table with factories for the mixer and the SDL microphone.
 */
#include "modules/modules.h"

namespace {

// Wrapped in functions because a constructor has no address to store.
std::unique_ptr<quillo::MixerSound> mixer(const quillo::Files& files) { return std::make_unique<quillo::MixerSound>(files); }
std::unique_ptr<quillo::Microphone> microphone() { return std::make_unique<quillo::SdlMicrophone>(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const quillo::SoundModule* quillo_module_sound() {
  static const quillo::SoundModule m{quillo::kModulesAbi, &mixer, &microphone};
  return &m;
}
