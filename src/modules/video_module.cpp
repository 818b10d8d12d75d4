/*
 * Exports the module table of video and camera factories, listed in VideoModule's field order.
 */
#include "modules/modules.h"

extern "C" __attribute__((visibility("default"))) const quillo::VideoModule* quillo_module_video() {
  static const quillo::VideoModule m{quillo::kModulesAbi, &quillo::make_ffmpeg_video, &quillo::make_v4l2_camera,
                                     &quillo::make_file_camera};
  return &m;
}
