/*
 * Exports the module table whose factory makes the pocketsphinx recogniser.
 */
#include "modules/modules.h"

extern "C" __attribute__((visibility("default"))) const quillo::SpeechModule* quillo_module_speech() {
  static const quillo::SpeechModule m{quillo::kModulesAbi, &quillo::make_pocketsphinx_speech};
  return &m;
}
