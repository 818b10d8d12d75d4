#pragma once
// The view paths scripts name views by.

#include <string>

namespace quillo {

class Engine;
class View;

// PATH: a view path or name, "@component.Operation[:ARG]" (the view bound to that call) or
// "$component.field" (the view a component's reference field holds), then steps of child
// names or "#k" (child k). Null, with `error`, when it names no view in the open scene.
View* find_view(Engine& engine, const std::string& path, std::string& error);

}  // namespace quillo
