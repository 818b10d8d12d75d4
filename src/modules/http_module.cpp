/*
 * Exports the module table whose factory makes the libcurl HTTP client.
 */
#include "modules/modules.h"

extern "C" __attribute__((visibility("default"))) const quillo::HttpModule* quillo_module_http() {
  static const quillo::HttpModule m{quillo::kModulesAbi, &quillo::make_curl_http_client};
  return &m;
}
