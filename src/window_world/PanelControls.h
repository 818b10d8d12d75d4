#pragma once
// The layout's own controls: a document binds a control to show or hide a view by its path, for
// the steps inside a panel that no screen component needs to know about.

#include <string>

#include "platform/scene/component.h"

namespace quillo {

class PanelControls : public Component {
 public:
  void Show(std::string path);
  void Hide(std::string path);

 private:
  View* target(const std::string& path) const;
};

}  // namespace quillo
