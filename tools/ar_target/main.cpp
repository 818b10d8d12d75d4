// Makes the printed picture of the AR activities: quillo-ar-target OUT.png
#include <cstdio>

#include "platform/ar/target_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillo-ar-target OUT.png\n");
    return 2;
  }
  const quillo::Picture p = quillo::make_target_picture(quillo::kTargetWidth, quillo::kTargetHeight, quillo::kTargetSeed);
  if (!quillo::save_png(argv[1], p)) {
    std::fprintf(stderr, "quillo-ar-target: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
