#include "platform/scene/registry.h"
#include "startup/VersionLabel.h"
#include "startup/initial.h"

namespace quillo {

void register_startup(Registry& r) {
  r.add<initial>("initial").value("nextScene", &initial::nextScene).value("obbisok", &initial::obbisok)
      .op("CheckSetUp", &initial::CheckSetUp).op("StartApp", &initial::StartApp);
  r.add<VersionLabel>("VersionLabel").ref("label", &VersionLabel::label).value("prefix", &VersionLabel::prefix);
}

}  // namespace quillo
