/*
 * Finds a view in the open scene from a text path. The head of the path picks the start: "@" goes
 * through the scene's bindings, "$" through a component's field, and anything else through a
 * lookup by name. What follows the head is walked down one child at a time, beginning at the
 * offset where the head ended. Failures give null and a message in error.
 */
#include "app/view_query.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/scene/registry.h"

namespace quillo {

namespace {
std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Needs an open scene, which find_view has checked. `used` is set only on success and tells
// find_view where the child steps begin.
View* bound_view(Engine& engine, const std::string& path, size_t& used, std::string& error) {
  // "@component.Operation" or "@component.Operation:ARG"; an argument may itself hold '/' (an
  // address), so the longest argument that fits wins.
  const Scene& s = *engine.scene();
  // In "@shop.Buy:7/icon" this stops at the colon, leaving "shop.Buy" as the call.
  const size_t end = path.find_first_of(":/", 1);
  const std::string call = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  if (call.find('.') == std::string::npos || call.front() == '.' || call.back() == '.') {
    error = in_quotes(path) + ": expected @component.Operation";
    return nullptr;
  }
  const bool with_arg = end != std::string::npos && path[end] == ':';
  const std::string_view after = with_arg ? std::string_view(path).substr(end + 1) : std::string_view();
  View* best = nullptr;
  size_t best_len = 0;
  for (const auto& root : s.roots())
    for_each_view(*root, [&](View& v) {
      if (!v.active_in_hierarchy()) return;
      for (const auto& b : s.bindings()) {
        if (b.view != &v || b.call != call) continue;
        size_t len = 0;
        if (with_arg) {
          if (!b.arg || !after.starts_with(*b.arg)) continue;
          // The argument has to end where the text ends or at a "/": "a/b" fits "a/b/c" but not
          // "a/bc".
          if (after.size() > b.arg->size() && after[b.arg->size()] != '/') continue;
          len = b.arg->size();
        }
        // On equal length the first view in tree order stays. Without an argument in the path
        // every length is 0, so the first active view bound to the call wins.
        if (!best || len > best_len) best = &v, best_len = len;
      }
    });
  if (!best) {
    error = "no active view in scene " + s.name() + " is bound to " + call + (with_arg ? ":" + std::string(after) : std::string());
    return nullptr;
  }
  // For "@x.Op:a/b/c" bound with "a/b" this is 5 + 1 + 3 = 9, the "/" before "c".
  used = with_arg ? end + 1 + best_len : (end == std::string::npos ? path.size() : end);
  return best;
}

View* field_view(Engine& engine, const std::string& head, std::string& error) {
  // "$component.field": the view a component's reference field holds.
  const Scene& s = *engine.scene();
  const size_t dot = head.find('.');
  // Refuses an empty component id or an empty field name.
  if (dot == std::string::npos || dot == 1 || dot + 1 == head.size()) {
    error = in_quotes(head) + ": expected $component.field";
    return nullptr;
  }
  const std::string id = head.substr(1, dot - 1), field = head.substr(dot + 1);
  const Component* c = s.find_component(id);
  if (!c) {
    error = "no component " + in_quotes(id) + " in scene " + s.name();
    return nullptr;
  }
  const TypeInfo* t = engine.registry().find(c->type_name());
  // With an unknown type the iterator is only a placeholder; the test below checks t first and
  // never reads it.
  auto it = t ? t->fields.find(field) : decltype(t->fields.end()){};
  if (!t || it == t->fields.end()) {
    error = "component " + in_quotes(id) + " (" + c->type_name() + ") has no field " + in_quotes(field);
    return nullptr;
  }
  if (it->second.kind != FieldKind::view || !it->second.get_view) {
    error = id + "." + field + " is not a view reference";
    return nullptr;
  }
  View* v = it->second.get_view(*c);
  if (!v) error = id + "." + field + " holds no view";
  return v;
}

}  // namespace

View* find_view(Engine& engine, const std::string& path, std::string& error) {
  Scene* s = engine.scene();
  if (!s) {
    error = "no scene is open";
    return nullptr;
  }
  if (path.empty()) {
    error = "expected a view path";
    return nullptr;
  }
  // The head: a binding, a reference field, a root or a view found by its name.
  size_t used = 0;
  std::vector<View*> starts;
  if (path[0] == '@') {
    View* v = bound_view(engine, path, used, error);
    if (!v) return nullptr;
    starts.push_back(v);
  } else if (path[0] == '$') {
    used = path.find('/');
    if (used == std::string::npos) used = path.size();
    View* v = field_view(engine, path.substr(0, used), error);
    if (!v) return nullptr;
    starts.push_back(v);
  } else {
    // npos is the largest size_t, so a path without "/" is all head.
    used = std::min(path.find('/'), path.size());
    const std::string head = path.substr(0, used);
    if (View* r = s->find(head)) starts.push_back(r);
    // A second start is kept only when it is another view; it is walked if the first one leads
    // nowhere.
    if (View* n = s->find_by_name(head); n && (starts.empty() || n != starts[0])) starts.push_back(n);
  }
  // The steps: child names, or "#k" for child k.
  std::string step_error;
  for (View* v : starts) {
    // `at` rests on the "/" before the next step, or at the end of the path.
    size_t at = used;
    while (v && at < path.size()) {
      const size_t from = at + 1, slash = path.find('/', from);
      const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      at = slash == std::string::npos ? path.size() : slash;
      // Children count from 0, so "#2" is the third. A lone "#" is taken as a name.
      if (step.size() > 1 && step[0] == '#') {
        size_t k = 0;
        const auto [p, ec] = std::from_chars(step.data() + 1, step.data() + step.size(), k);
        if (ec != std::errc() || p != step.data() + step.size()) {
          error = in_quotes(step) + " is not a child number (#0, #1, …)";
          // A malformed number would fail from any start, so the search ends here; a number too
          // large for this view ends only the present start.
          return nullptr;
        }
        if (k >= v->child_count()) {
          step_error = in_quotes(path.substr(0, from - 1)) + " has " + std::to_string(v->child_count()) + " children, no " + step;
          v = nullptr;
          break;
        }
        v = v->child(k);
      } else {
        v = v->find(step);
      }
    }
    if (v) return v;
  }
  // A child number out of range says more than the general message, so it is preferred even if
  // another start failed later.
  error = !step_error.empty() ? step_error : "no view " + in_quotes(path) + " in scene " + s->name();
  return nullptr;
}

}  // namespace quillo
