/*
 * Builds a whole scene from a JSON document, or returns null with a message that names the file
 * and the place in it. load_scene_document() reads and parses the text, build_scene() expands the
 * pieces in a copy and turns exceptions into the error text, and build() makes the scene. The
 * order inside build() matters: world, views, templates, variants, components, their fields,
 * bindings, start calls, because later steps look up by path or id what earlier ones added. A
 * failed check throws, so a half-built scene is dropped and not handed out.
 */
#include "platform/layout/loader.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/files/files.h"
#include "platform/layout/doc_read.h"
#include "platform/layout/pieces.h"
#include "platform/scene/engine.h"
#include "platform/scene/facet.h"
#include "platform/scene/guard.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "platform/world/world_loader.h"

namespace quillo {

namespace {

using nlohmann::json;

using doc::anchor_value;
using doc::boolean;
using doc::check_keys;
using doc::color;
using doc::describe;
using doc::each;
using doc::fail;
using doc::kMaxViews;
using doc::LayoutError;
using doc::num;
using doc::str;
using doc::vec2;

// The keys every view takes; each facet kind adds its own.
constexpr const char* kViewKeys[] = {"name", "active", "position", "size", "pivot", "anchor", "stretch", "stretch_x",
                                     "scale", "rotation", "clip", "canvas", "blocks_input", "catches_pointer", "children"};

// View properties; `partial` documents (tablet overrides) may leave out the name.
void apply_view(View& v, const json& j, const std::string& path, bool partial) {
  const FacetTable& facets = facet_table();
  std::vector<std::string_view> keys(std::begin(kViewKeys), std::end(kViewKeys));
  // The facets' own keys join the list before the check, so a newly registered facet kind is
  // accepted in documents without a change to kViewKeys.
  for (const FacetKind* k : facets.kinds()) keys.push_back(k->key());
  doc::check_keys_in(j, path, keys);
  if (!partial) {
    if (!j.contains("name")) fail(path + ".name", "expected a view name");
    v.name = str(j.at("name"), path + ".name");
    // '/' separates the names in a view path, so a name that held one could not be told from two
    // nested views.
    if (v.name.empty() || v.name.find('/') != std::string::npos) fail(path + ".name", "expected a name without '/'");
  } else if (j.contains("name")) {
    fail(path + ".name", "a view's name cannot change in a layout variant");
  }
  // each() calls its reader only when the key is there. An absent key leaves the view's present
  // value alone, and a variant can therefore state just what differs.
  each(j, "active", [&](const json& x) { v.set_active(boolean(x, path + ".active")); });
  each(j, "position", [&](const json& x) { v.position = vec2(x, path + ".position"); });
  each(j, "size", [&](const json& x) {
    v.size = vec2(x, path + ".size");
    if (v.size.x < 0 || v.size.y < 0) fail(path + ".size", "expected sizes of 0 or more");
  });
  each(j, "pivot", [&](const json& x) { v.pivot = anchor_value(x, path + ".pivot"); });
  each(j, "anchor", [&](const json& x) { v.anchor = anchor_value(x, path + ".anchor"); });
  each(j, "stretch", [&](const json& x) {
    const std::string p = path + ".stretch";
    // true means a stretch without margins. false removes a stretch, which lets a variant undo the
    // one that the base document set.
    if (x.is_boolean()) {
      if (x.get<bool>()) v.stretch = std::array<float, 4>{0, 0, 0, 0};
      else v.stretch.reset();
    } else if (x.is_array() && x.size() == 4) {
      std::array<float, 4> m{};
      for (size_t k = 0; k < 4; ++k) m[k] = num(x[k], p + "[" + std::to_string(k) + "]");
      v.stretch = m;
    } else {
      fail(p, "expected true, false or margins [left, bottom, right, top]");
    }
  });
  each(j, "stretch_x", [&](const json& x) {
    const std::string p = path + ".stretch_x";
    if (x.is_boolean()) {
      if (x.get<bool>()) v.stretch_x = std::array<float, 2>{0, 0};
      else v.stretch_x.reset();
    } else if (x.is_array() && x.size() == 2) {
      v.stretch_x = std::array<float, 2>{num(x[0], p + "[0]"), num(x[1], p + "[1]")};
    } else {
      fail(p, "expected true, false or margins [left, right]");
    }
  });
  each(j, "scale", [&](const json& x) {
    const std::string p = path + ".scale";
    if (x.is_number()) {
      const float s = x.get<float>();
      v.scale = {s, s, s};
    } else if (x.is_array() && (x.size() == 2 || x.size() == 3)) {
      // Two numbers leave the third axis at 1, while a single number scales all three: 2 gives (2,
      // 2, 2), and [2, 3] gives (2, 3, 1).
      v.scale = {num(x[0], p + "[0]"), num(x[1], p + "[1]"), x.size() == 3 ? num(x[2], p + "[2]") : 1.f};
    } else {
      fail(p, "expected a number or an array of two or three numbers");
    }
  });
  each(j, "rotation", [&](const json& x) { v.rotation = num(x, path + ".rotation"); });
  each(j, "clip", [&](const json& x) { v.clip = boolean(x, path + ".clip"); });
  each(j, "canvas", [&](const json& x) { v.canvas = boolean(x, path + ".canvas"); });
  each(j, "blocks_input", [&](const json& x) { v.blocks_input = boolean(x, path + ".blocks_input"); });
  each(j, "catches_pointer", [&](const json& x) { v.catches_pointer = boolean(x, path + ".catches_pointer"); });

  // The facets, each read by its kind.
  for (const FacetKind* k : facets.kinds()) {
    const std::string key(k->key());
    // The path grows by the facet's key, so an error raised in the parse hook points inside that
    // facet and not just at the view.
    if (j.contains(key)) k->parse(v, j.at(key), path + "." + key);
  }
}

constexpr int kMaxDepth = 64;

// `count` is shared by all calls for one document, so the limit covers its views and templates
// together, not each tree by itself.
std::unique_ptr<View> build_view(const json& j, const std::string& path, size_t& count) {
  // Children are built with an explicit stack: a deep document cannot exhaust ours.
  struct Work {
    const json* j;
    std::string path;
    View* parent;
    int depth;
  };
  std::unique_ptr<View> root;
  std::vector<Work> work{{&j, path, nullptr, 0}};
  while (!work.empty()) {
    Work w = std::move(work.back());
    work.pop_back();
    // Counted before the view is made: number 20000 still passes and the next one fails.
    if (++count > kMaxViews) fail(w.path, "too many views (at most " + std::to_string(kMaxViews) + ")");
    if (w.depth > kMaxDepth) fail(w.path, "views nested too deep (at most " + std::to_string(kMaxDepth) + ")");
    auto v = std::make_unique<View>();
    apply_view(*v, *w.j, w.path, false);
    // Stays valid after the move below, because moving a unique_ptr leaves the View itself where
    // it is. The children pushed further down need it as their parent.
    View* raw = v.get();
    if (w.parent) w.parent->add_child(std::move(v));
    else root = std::move(v);
    if (w.j->contains("children")) {
      const json& ch = w.j->at("children");
      if (!ch.is_array()) fail(w.path + ".children", "expected an array of views");
      // For children a, b, c the pushes go c, b, a, so the next pop is a. Everything under a is
      // then built before b, and a parent is in place before its children are made.
      for (size_t k = ch.size(); k-- > 0;)
        work.push_back({&ch[k], w.path + ".children[" + std::to_string(k) + "]", raw, w.depth + 1});
    }
  }
  // Children were added in reverse; the stack pops them in order, so order holds.
  return root;
}

// `p` is the view path asked for, and `jpath` is the place in the document that asks, used in
// messages. A path that fits several views is refused, since picking one of them could change the
// wrong view without a sign.
View* resolve_view(Scene& scene, const std::string& p, const std::string& jpath) {
  bool ambiguous = false;
  View* v = scene.find(p, &ambiguous);
  if (!v) fail(jpath, "expected a view path, found \"" + p + "\" (no such view)");
  if (ambiguous) fail(jpath, "the view path \"" + p + "\" names more than one view (names must differ)");
  return v;
}

// The pointer events any view raises, in the order messages list them.
constexpr const char* kPointerEvents[] = {"down", "up", "begin_drag", "drag", "end_drag", "drop"};

// Returns null for a name that is no pointer event, which sends the binding code on to its error
// message. That message lists kPointerEvents, so the names there and in this map must agree.
PointerSignal* pointer_event(View& v, const std::string& event) {
  static const std::map<std::string, ViewEvent::Kind> kinds = {
      {"down", ViewEvent::Kind::down},           {"up", ViewEvent::Kind::up},     {"begin_drag", ViewEvent::Kind::begin_drag},
      {"drag", ViewEvent::Kind::drag},           {"end_drag", ViewEvent::Kind::end_drag}, {"drop", ViewEvent::Kind::drop}};
  auto it = kinds.find(event);
  return it == kinds.end() ? nullptr : v.pointer.of(it->second);
}

// Fills only the member of OpArg that `kind` selects. Text has its settings filled in here, while
// the document loads, so a setting that changes later does not alter an argument already read.
OpArg parse_arg(const json& a, ArgKind kind, const std::string& p, const Settings* settings) {
  OpArg out;
  switch (kind) {
    case ArgKind::integer:
      // A number written with a fraction, such as 3.0, is a float to the JSON library and is
      // refused even though its value is whole.
      if (!a.is_number_integer()) fail(p, "expected a whole number, found " + describe(a));
      out.i = a.get<long long>();
      break;
    case ArgKind::number:
      if (!a.is_number()) fail(p, "expected a number, found " + describe(a));
      out.f = a.get<double>();
      break;
    case ArgKind::text:
      out.s = expand_settings(str(a, p), settings);
      break;
    case ArgKind::none:
      fail(p, "expected no argument");
  }
  return out;
}

// What the scene remembers of a binding, for addressing controls by the call they make.
void record_binding(Scene& scene, View& v, const std::string& event, const std::string& call, const json& args) {
  std::optional<std::string> arg;
  // Keeps the argument as the document has it, with any settings marker not yet expanded. A value
  // that is not a string is recorded as its JSON text, so the number 3 becomes "3".
  if (!args.empty()) arg = args[0].is_string() ? text::sanitize(args[0].get<std::string>()) : args[0].dump();
  scene.add_binding({&v, event, call, arg});
}

struct Call {
  Component* target;
  const OpInfo* op;
  std::string name;
};

Call resolve_call(Scene& scene, const Registry& reg, const json& c, const std::string& p) {
  const std::string call = str(c, p);
  // The first dot splits the call: "a.b.C" asks component "a" for operation "b.C". A component
  // whose id contains a dot can therefore not be called from a document.
  const size_t dot = call.find('.');
  if (dot == std::string::npos) fail(p, "expected \"component.Operation\", found " + describe(c));
  const std::string id = call.substr(0, dot), opname = call.substr(dot + 1);
  Component* target = scene.find_component(id);
  if (!target) fail(p, "expected a component id, found \"" + id + "\" (no component has it)");
  const TypeInfo* t = reg.find(target->type_name());
  auto it = t->ops.find(opname);
  if (it == t->ops.end()) fail(p, "component \"" + id + "\" (" + t->name + ") has no operation \"" + opname + "\"");
  // The operation is a pointer into the registry's table. Handlers and start calls capture it, so
  // that table must outlive them.
  return {target, &it->second, call};
}

std::unique_ptr<Scene> build(Engine& engine, const json& doc) {
  const std::string root = "$";
  check_keys(doc, root, {"scene", "build_index", "views", "templates", "components", "bindings", "tablet", "landscape", "start", "world"});
  if (!doc.contains("scene")) fail("$.scene", "expected the scene name");
  if (!doc.contains("build_index") || !doc.at("build_index").is_number_integer())
    fail("$.build_index", "expected a whole number");
  auto scene = std::make_unique<Scene>(engine, str(doc.at("scene"), "$.scene"), doc.at("build_index").get<int>());
  const Registry& reg = engine.registry();
  const Settings* settings = &engine.services().settings.get();

  size_t count = 0;
  if (!doc.contains("views") || !doc.at("views").is_array() || doc.at("views").empty())
    fail("$.views", "expected an array of one or more views");
  const json& views = doc.at("views");
  // The world's root comes first, so the 2D views draw over the 3D layer.
  each(doc, "world", [&](const json& w) {
    // Read as a partial document: these views take the same properties as the 2D ones, but a
    // "name" among the keys passed here is refused.
    load_world(*scene, w, "$.world", [](View& v, const json& keys, const std::string& p) { apply_view(v, keys, p, true); });
  });
  for (size_t k = 0; k < views.size(); ++k) scene->add_root(build_view(views[k], "$.views[" + std::to_string(k) + "]", count));

  each(doc, "templates", [&](const json& t) {
    if (!t.is_object()) fail("$.templates", "expected an object of name → view");
    for (const auto& [name, v] : t.items()) scene->add_template(name, build_view(v, "$.templates." + name, count));
  });

  // Layout variants: "tablet" on the tablet widths, then "landscape" on screens wider than tall.
  const Vec2 screen = engine.screen_size();
  // Both variants can apply at once. Landscape comes second, so its value stays where the two set
  // the same property. A square screen is not landscape, because x must be greater than y.
  const std::pair<const char*, bool> variants[] = {{"tablet", engine.is_tablet()},
                                                   {"landscape", screen.x > screen.y}};
  for (const auto& [key, applies] : variants) {
    if (!doc.contains(key)) continue;
    const std::string k = key;
    const json& t = doc.at(k);
    if (!t.is_object()) fail("$." + k, "expected an object of view path → properties");
    for (const auto& [p, props] : t.items()) {
      View* target = resolve_view(*scene, p, "$." + k + "." + p);
      // Checked where it does not apply too, so a broken variant shows up on any screen.
      View scratch;
      apply_view(applies ? *target : scratch, props, "$." + k + "." + p, true);
    }
  }

  // Components: made first, fields set once all exist (they may point at each other).
  struct Pending {
    Component* c;
    const TypeInfo* t;
    const json* j;
    std::string path;
  };
  // Holds borrowed pointers: the component belongs to the scene, the type to the registry and the
  // JSON to the document. All of them outlive this list, which ends with build().
  std::vector<Pending> pending;
  std::set<std::string> ids;
  each(doc, "components", [&](const json& cs) {
    if (!cs.is_array()) fail("$.components", "expected an array of components");
    for (size_t k = 0; k < cs.size(); ++k) {
      const std::string p = "$.components[" + std::to_string(k) + "]";
      const json& c = cs[k];
      check_keys(c, p, {"type", "id", "on", "refs", "values", "enabled"});
      if (!c.contains("type")) fail(p + ".type", "expected a component type");
      const std::string type = str(c.at("type"), p + ".type");
      const TypeInfo* t = reg.find(type);
      if (!t) fail(p + ".type", "expected a known component type, found \"" + type + "\"");
      // The id falls back to the type name, so a second component of the same type without an "id"
      // fails on the next line. Ids must differ because references and calls find components by
      // them.
      const std::string id = c.contains("id") ? str(c.at("id"), p + ".id") : type;
      if (!ids.insert(id).second) fail(p + ".id", "component id \"" + id + "\" is used twice (give each an \"id\")");
      if (!c.contains("on")) fail(p + ".on", "expected the path of the view the component sits on");
      View* on = resolve_view(*scene, str(c.at("on"), p + ".on"), p + ".on");
      Component* comp = scene->add_component(t->make(), *on, type, id);
      if (c.contains("enabled")) comp->set_enabled(boolean(c.at("enabled"), p + ".enabled"));
      pending.push_back({comp, t, &c, p});
    }
  });
  for (const auto& pc : pending) {
    each(*pc.j, "refs", [&](const json& refs) {
      if (!refs.is_object()) fail(pc.path + ".refs", "expected an object of field → view path");
      for (const auto& [field, target] : refs.items()) {
        const std::string p = pc.path + ".refs." + field;
        auto it = pc.t->fields.find(field);
        if (it == pc.t->fields.end()) fail(p, "component " + pc.t->name + " has no field \"" + field + "\"");
        const FieldInfo& f = it->second;
        FieldValue v;
        // null hands the field an untouched FieldValue, so a document can say outright that a
        // field refers to nothing.
        if (target.is_null()) {
          f.set(*pc.c, v);
          continue;
        }
        const std::string s = str(target, p);
        switch (f.kind) {
          case FieldKind::view: v.view = resolve_view(*scene, s, p); break;
          case FieldKind::templ:
            v.templ = scene->find_template(s);
            if (!v.templ) fail(p, "expected a template name, found \"" + s + "\"");
            break;
          case FieldKind::component: {
            // The text is tried as a component id first. Only if that finds nothing is it read as
            // a view path, and then the first component on that view which the field accepts is
            // taken. An id therefore wins over a view path spelled the same.
            Component* other = scene->find_component(s);
            if (!other) {
              View* host = scene->find(s);
              if (host)
                for (const auto& c : scene->components())
                  if (c->view() == host && f.accepts(c.get())) other = c.get();
            }
            if (!other) fail(p, "expected the id of a " + f.component_type + " component, found \"" + s + "\"");
            // Needed for the lookup by id, which does not look at the type. A component found
            // through its view has already passed this test.
            if (!f.accepts(other)) fail(p, "expected a " + f.component_type + " component, \"" + s + "\" is a " + other->type_name());
            v.component = other;
            break;
          }
          default: fail(p, "field \"" + field + "\" is a value; put it under \"values\"");
        }
        f.set(*pc.c, v);
      }
    });
    each(*pc.j, "values", [&](const json& vals) {
      if (!vals.is_object()) fail(pc.path + ".values", "expected an object of field → value");
      for (const auto& [field, val] : vals.items()) {
        const std::string p = pc.path + ".values." + field;
        auto it = pc.t->fields.find(field);
        if (it == pc.t->fields.end()) fail(p, "component " + pc.t->name + " has no field \"" + field + "\"");
        const FieldInfo& f = it->second;
        FieldValue v;
        switch (f.kind) {
          case FieldKind::integer:
            if (!val.is_number_integer()) fail(p, "expected a whole number, found " + describe(val));
            v.i = val.get<long long>();
            break;
          case FieldKind::number: v.f = num(val, p); break;
          case FieldKind::boolean: v.b = boolean(val, p); break;
          case FieldKind::text: v.s = expand_settings(str(val, p), settings); break;
          case FieldKind::optional_text:
            // null reaches set() with `s` left unassigned, whereas a plain text field refuses null
            // inside str().
            if (!val.is_null()) v.s = expand_settings(str(val, p), settings);
            break;
          default: fail(p, "field \"" + field + "\" is a reference; put it under \"refs\"");
        }
        f.set(*pc.c, v);
      }
    });
  }

  each(doc, "bindings", [&](const json& bs) {
    if (!bs.is_array()) fail("$.bindings", "expected an array of bindings");
    for (size_t k = 0; k < bs.size(); ++k) {
      const std::string p = "$.bindings[" + std::to_string(k) + "]";
      const json& b = bs[k];
      check_keys(b, p, {"view", "event", "call", "args"});
      if (!b.contains("view")) fail(p + ".view", "expected a view path");
      View* v = resolve_view(*scene, str(b.at("view"), p + ".view"), p + ".view");
      const std::string event = b.contains("event") ? str(b.at("event"), p + ".event") : "tap";
      if (!b.contains("call")) fail(p + ".call", "expected \"component.Operation\"");
      Call call = resolve_call(*scene, reg, b.at("call"), p + ".call");
      const json args = b.contains("args") ? b.at("args") : json::array();
      if (!args.is_array() || args.size() > 1) fail(p + ".args", "expected an array of at most one argument");
      const bool has_arg = !args.empty();
      if (call.op->arg == ArgKind::none && has_arg) fail(p + ".args", call.name + " takes no argument");
      OpArg arg;
      if (has_arg) arg = parse_arg(args[0], call.op->arg, p + ".args[0]", settings);
      Component* target = call.target;
      const OpInfo* op = call.op;
      // Each handler holds its component's life token: it does nothing once that component is gone.
      const LifeToken& life = target->life();
      // How a fault names the call: "GotoVorna, bound to tap on Canvas/tela2/ok".
      const std::string at = call.name.substr(call.name.find('.') + 1) + ", bound to " + event + " on " + v->path();
      // The facet that raises the event, and the value it hands over.
      const FacetKind* raiser = nullptr;
      // Facets are asked before the pointer events, and the first kind that lists the event's name
      // is used. `gives` stays none when no facet raises the event.
      ArgKind gives = ArgKind::none;
      for (const FacetKind* kind : facet_table().kinds())
        for (const FacetKind::Event& e : kind->events())
          if (!raiser && e.name == event) raiser = kind, gives = e.gives;
      if (raiser) {
        // The facet kind may know the event while this view lacks the facet. Such a handler would
        // never be called, so the binding is refused at load.
        if (!raiser->on(*v)) fail(p + ".event", "\"" + event + "\" needs a view with " + std::string(raiser->described()));
        // The argument may come from the document or from the event, if the event gives the kind
        // that the operation takes. An operation that takes text, bound to an event that gives an
        // integer, fails here unless "args" supplies the text.
        if (op->arg != ArgKind::none && op->arg != gives && !has_arg) fail(p + ".args", call.name + " needs an argument");
        raiser->connect(
            *v, event,
            [target, op, arg, has_arg, gives, at](const OpArg& value) {
              // Copied for each event, so a value that the event hands over goes into this call
              // alone. An argument fixed in the document wins, and the event's value is then
              // ignored.
              OpArg a = arg;
              if (!has_arg && gives == ArgKind::integer) a.i = value.i;
              if (!has_arg && gives == ArgKind::text) a.s = value.s;
              guarded(*target, at, [&] { op->call(*target, a); });
            },
            life);
      } else if (PointerSignal* sig = pointer_event(*v, event)) {
        // The operation reads the event (view, position) through Component::event().
        if (op->arg != ArgKind::none && !has_arg) fail(p + ".args", call.name + " needs an argument");
        sig->connect([target, op, arg, at](const ViewEvent&) { guarded(*target, at, [&] { op->call(*target, arg); }); },
                     life);
      } else {
        std::vector<std::string> names;
        for (const FacetKind* kind : facet_table().kinds())
          for (const FacetKind::Event& e : kind->events()) names.emplace_back(e.name);
        for (const char* e : kPointerEvents) names.emplace_back(e);
        std::string list;
        // The separator goes in front of each name but the first, and the last one gets " or ":
        // the names a, b, c become "a, b or c".
        for (size_t n = 0; n < names.size(); ++n) list += (n == 0 ? "" : n + 1 == names.size() ? " or " : ", ") + names[n];
        fail(p + ".event", "expected " + list + ", found \"" + event + "\"");
      }
      // Comes after the connection, so a binding that failed one of the checks above is not
      // recorded.
      record_binding(*scene, *v, event, call.name, args);
    }
  });

  each(doc, "start", [&](const json& ss) {
    if (!ss.is_array()) fail("$.start", "expected an array of calls");
    for (size_t k = 0; k < ss.size(); ++k) {
      const std::string p = "$.start[" + std::to_string(k) + "]";
      check_keys(ss[k], p, {"call", "args"});
      if (!ss[k].contains("call")) fail(p + ".call", "expected \"component.Operation\"");
      Call call = resolve_call(*scene, reg, ss[k].at("call"), p + ".call");
      const json args = ss[k].contains("args") ? ss[k].at("args") : json::array();
      if (!args.is_array() || args.size() > 1) fail(p + ".args", "expected an array of at most one argument");
      // No event stands behind a start call, so an argument that the operation takes cannot be
      // supplied later and must be in the document.
      if (call.op->arg != ArgKind::none && args.empty()) fail(p + ".args", call.name + " needs an argument");
      if (call.op->arg == ArgKind::none && !args.empty()) fail(p + ".args", call.name + " takes no argument");
      OpArg arg;
      if (!args.empty()) arg = parse_arg(args[0], call.op->arg, p + ".args[0]", settings);
      Component* target = call.target;
      const OpInfo* op = call.op;
      const std::string at = call.name.substr(call.name.find('.') + 1) + ", called at start";
      // Nothing runs while the scene is being built; the call is only handed to the scene. The
      // lambda holds its own copies of the argument and the text, because the expanded document is
      // gone once build_scene() returns.
      scene->add_start_call([target, op, arg, at] { guarded(*target, at, [&] { op->call(*target, arg); }); });
    }
  });
  return scene;
}

}  // namespace

// Replaces each ${setting:key} marker by that setting's value, or by nothing when `settings` is
// null. The opening part is 10 characters long: in "a${setting:x}b" it starts at 1 and the brace
// is at 12, so the key is the 12 - 1 - 10 = 1 character at 11, "x". Copying then goes on at 13
// with "b".
std::string expand_settings(const std::string& s, const Settings* settings) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t b = s.find("${setting:", at);
    if (b == std::string::npos) break;
    const size_t e = s.find('}', b);
    // A marker without its closing brace is no error: it stays in the text as written, with
    // everything after it.
    if (e == std::string::npos) break;
    out += s.substr(at, b - at);
    const std::string key = s.substr(b + 10, e - b - 10);
    out += settings ? settings->get(key) : std::string();
    // The search goes on in the source text, behind the brace. A setting's value that itself
    // contains a marker is therefore not expanded again, and the loop must end.
    at = e + 1;
  }
  return out + s.substr(at);
}

std::unique_ptr<Scene> build_scene(Engine& engine, const json& doc, const std::string& file, std::string* error) {
  try {
    json expanded = doc;
    // Runs before build(), so the view limit and the paths in messages refer to the document with
    // its pieces already expanded. The caller's document is const and stays as it was, hence the
    // copy.
    expand_pieces(expanded, &engine.services().files.get());
    return build(engine, expanded);
  } catch (const LayoutError& e) {
    if (error) *error = file + ": " + e.what();
  } catch (const std::exception& e) {
    // Other standard exceptions, such as those of the JSON library, become an error text as well,
    // so the caller has a null result to check and no exception to catch.
    if (error) *error = file + ": " + e.what();
  }
  return nullptr;
}

std::unique_ptr<Scene> load_scene_document(Engine& engine, const SceneEntry& entry, std::string* error) {
  // Packaged documents are named inside the assets ("scenes/menu.json") and read through the one
  // asset reader, which on a phone reads inside the app package. A full path names a file outside
  // the package (documents that tests or developers write).
  const Files* files = &engine.services().files.get();
  std::string why;
  std::optional<std::string> text;
  // The empty test must come first, because front() may not be called on an empty string. An empty
  // name is then treated as a packaged one.
  if (!entry.document.empty() && entry.document.front() == '/') {
    text = Files({}, {}).read_text(entry.document, &why);
  } else if (files) {
    text = files->read_asset_text(entry.document, &why);
  } else {
    why = "no packaged files to read it from";
  }
  if (!text) {
    if (error) *error = entry.document + ": cannot open the scene document (" + why + ")";
    return nullptr;
  }
  json doc;
  try {
    doc = json::parse(*text);
  } catch (const json::parse_error& e) {
    // Text that does not parse has no values to point at yet, so the message names the root "$"
    // and adds the parser's own account.
    if (error) *error = entry.document + ": $: expected a JSON document (" + e.what() + ")";
    return nullptr;
  }
  // The scene table holds the build index; a document may still state it, and then must agree.
  if (doc.is_object() && !doc.contains("build_index")) doc["build_index"] = entry.build_index;
  auto scene = build_scene(engine, doc, entry.document, error);
  // `scene` is null when build_scene() failed, and the error is then already set and must not be
  // overwritten. On a wrong name the finished scene is destroyed by the return.
  if (scene && scene->name() != entry.name) {
    if (error) *error = entry.document + ": $.scene: expected \"" + entry.name + "\", found \"" + scene->name() + "\"";
    return nullptr;
  }
  if (scene && scene->build_index() != entry.build_index) {
    if (error)
      *error = entry.document + ": $.build_index: expected " + std::to_string(entry.build_index) + ", found " +
               std::to_string(scene->build_index());
    return nullptr;
  }
  return scene;
}

}  // namespace quillo
