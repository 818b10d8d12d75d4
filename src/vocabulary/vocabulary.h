#pragma once
// The category menu: one button per category of the packaged category file; a tap opens the
// item board of that category.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/scene.h"

namespace quillo {

class vocabulary : public Component {
 public:
  const ViewTemplate* Grupo = nullptr;
  std::array<View*, 28> grp{};
  View* loading = nullptr;
  std::string path;
  std::string jsonString;
  std::shared_ptr<std::vector<int32_t>> clicks;

  void Start() override;
  void PreencheMenu();
  void GotoClassroomObjects(int i);
  void GotoMenu();
};

}  // namespace quillo
