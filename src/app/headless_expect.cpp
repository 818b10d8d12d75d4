/*
 * Checks what a script expects of the app: the scene, views, world objects, log, app state and
 * files in the data folder. Each handler splits its words, looks up the thing named, compares it
 * and, on a mismatch, writes an error that tells what was found. The checks run no frames, so they
 * judge the app as the previous command left it. File checks go through a small wildcard search
 * that walks the data folder one level at a time.
 */
#include "app/headless_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/world/world.h"

namespace quillo {

using namespace headless;

namespace {

// '*' stands for any run of characters within one name.
bool wildcard(std::string_view pattern, std::string_view name) {
  // star is the place of the last '*' met in the pattern, and mark is how far into the name that
  // star has swallowed. Together they allow backtracking without recursion.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // A star first stands for nothing; it takes in characters only when a later mismatch forces
      // it.
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p, ++n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes just after it.
      // With "*ab" and "aab", 'b' fails against the second 'a', mark moves to 1, and "ab" then
      // fits the rest.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after trailing stars means the name was too short: "a*b" against "a" stops
  // at 'b' and fails.
  return p == pattern.size();
}

// Files under `dir` matching a pattern of names with wildcards, one per folder level.
std::vector<std::string> matching_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> found{""};
  std::istringstream parts(pattern);
  std::string part;
  while (std::getline(parts, part, '/')) {
    std::vector<std::string> next;
    for (const auto& at : found) {
      std::error_code ec;
      // A path that cannot be opened as a folder, such as a plain file or a missing one, sets ec
      // and simply adds no matches.
      for (std::filesystem::directory_iterator it(dir + "/" + at, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (wildcard(part, name)) next.push_back(at.empty() ? name : at + "/" + name);
      }
    }
    found = std::move(next);
  }
  // Folder listings come in no fixed order; sorting makes the file named in an error the same from
  // run to run.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// A view that does not exist counts as not shown, so "expect hidden" passes for it, as it does
// with no scene at all. find's own message is dropped in favour of "missing" or "hidden".
bool HeadlessDriver::expect_shown(bool want_shown, const std::string& path, std::string& error) {
  std::string ignored;
  View* v = engine_.scene() ? find(path, ignored) : nullptr;
  const bool is_shown = v && v->active_in_hierarchy();
  if (want_shown && !is_shown) {
    error = in_quotes(path) + " is " + (v ? "hidden" : "missing");
    return false;
  }
  if (!want_shown && is_shown) {
    error = in_quotes(path) + " is shown";
    return false;
  }
  return true;
}


bool HeadlessDriver::expect_files(bool want_some, const std::string& rest, std::string& error) {
  // Names inside the data folder; '*' stands for any run of characters within a name.
  const std::string what = want_some ? "file" : "nofile";
  // The last character is tested here because getline yields no empty part after a final slash, so
  // the loop below would accept "a/". The loop refuses "a//b", "." and "..", which keeps the
  // pattern below the data folder.
  bool inside = !rest.empty() && rest.front() != '/' && rest.back() != '/';
  std::istringstream parts(rest);
  for (std::string part; inside && std::getline(parts, part, '/');) inside = !part.empty() && part != "." && part != "..";
  if (!inside) {
    error = "expect " + what + " takes a file name (or pattern) inside the data folder";
    return false;
  }
  const auto found = matching_files(data_dir_, rest);
  if (want_some && found.empty()) error = "no file " + in_quotes(rest) + " in the data folder";
  if (!want_some && !found.empty()) error = "the data folder holds " + in_quotes(found.front());
  // Success is read from the error text, so the caller must pass it in empty.
  return error.empty();
}


bool HeadlessDriver::expect_world(std::string rest, std::string& error) {
  const std::string name = next_word(rest);
  std::vector<float> n;
  if (name.empty() || !numbers(rest, n, 4)) {
    error = "usage: expect world NAME X Y Z TOL";
    return false;
  }
  std::string why;
  View* v = find(name, why);
  World* w = engine_.scene() ? engine_.scene()->world_if_any() : nullptr;
  // Finding the view is not enough: the scene must also have a world that holds an object for it.
  WorldObject* o = v && w ? w->object_of(v) : nullptr;
  if (!o) {
    error = "no world object " + in_quotes(name);
    return false;
  }
  const Vec3 p = o->position();
  const float d = w3::length(w3::sub(p, {n[0], n[1], n[2]}));
  // Written as a negated test so that a distance that is not a number fails too. A distance equal
  // to TOL passes.
  if (!(d <= n[3])) {
    std::ostringstream m;
    m << std::fixed << std::setprecision(2) << in_quotes(name) << " is at (" << p.x << ", " << p.y << ", " << p.z << "), " << d << " from the expected point";
    error = m.str();
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_scene(HeadlessDriver& d, std::string& rest, std::string& error) {
  const Scene* s = d.engine_.scene();
  // With no scene the name reads "(none)", so a script can expect exactly that.
  const S now = s ? s->name() : S("(none)");
  if (now != rest) {
    error = "the active scene is " + in_quotes(now) + ", not " + in_quotes(rest);
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_visible(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_shown(true, rest, error);
}

bool HeadlessDriver::Commands::expect_hidden(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_shown(false, rest, error);
}

bool HeadlessDriver::Commands::expect_text(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  View* v = d.find(path, error);
  if (!v) return false;
  // The comparison is exact, inner spaces included. With no words after the path, the view must
  // show empty text.
  const S t = shown_text(*v);
  if (t != rest) {
    error = in_quotes(path) + " shows " + in_quotes(t) + ", not " + in_quotes(rest);
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_count(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  int n = -1;
  const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // The number must use up the whole rest: "3x" stops at 'x' and is refused, as are an empty rest
  // and negative counts.
  if (path.empty() || ec != std::errc() || p != rest.data() + rest.size() || n < 0) {
    error = "usage: expect count PATH N";
    return false;
  }
  View* v = d.find(path, error);
  if (!v) return false;
  int active = 0;
  // Counts direct children by active(), not active_in_hierarchy(), so a hidden ancestor is not
  // itself considered.
  for (const auto& c : v->children()) active += c->active() ? 1 : 0;
  if (active != n) {
    error = in_quotes(path) + " has " + std::to_string(active) + " active children, not " + std::to_string(n);
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_parent(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  if (path.empty() || rest.empty()) {
    error = "usage: expect parent PATH NAME";
    return false;
  }
  View* v = d.find(path, error);
  if (!v) return false;
  const S parent = v->parent() ? v->parent()->name : S("(none)");
  if (parent != rest) {
    error = "the parent of " + in_quotes(path) + " is " + in_quotes(parent) + ", not " + in_quotes(rest);
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_world(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_world(rest, error);
}

bool HeadlessDriver::Commands::expect_position(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  std::vector<float> n;
  // Exactly three finite numbers are needed, and a negative tolerance is refused, since no
  // position could meet it.
  if (path.empty() || !numbers(rest, n, 3) || n[2] < 0) {
    error = "usage: expect position PATH X Y TOL";
    return false;
  }
  View* v = d.find(path, error);
  if (!v) return false;
  // Lays out first, so the position read next reflects changes made since the last layout.
  d.engine_.layout();
  const Vec2 at = v->screen_position();
  // Each axis is judged alone: with TOL 5, a view 5 px off in both x and y passes, though it is
  // about 7.1 px away. expect_world measures the straight distance instead.
  if (std::fabs(at.x - n[0]) > n[2] || std::fabs(at.y - n[1]) > n[2]) {
    error = in_quotes(path) + " is at (" + pixels(at.x) + ", " + pixels(at.y) + "), not within " + pixels(n[2]) +
            " px of (" + pixels(n[0]) + ", " + pixels(n[1]) + ")";
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_log(HeadlessDriver& d, std::string& rest, std::string& error) {
  if (!d.log_.contains(rest)) {
    error = "no log line contains " + in_quotes(rest);
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_state(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S field = next_word(rest);
  // The reader is optional in the constructor, and calling an empty std::function would throw.
  if (!d.state_) {
    error = "no app state to read";
    return false;
  }
  auto v = d.state_(field);
  if (!v) {
    error = "the app state has no field " + in_quotes(field);
    return false;
  }
  // Values are compared as text, so "1" and "1.0" differ.
  if (*v != rest) {
    error = "the app state's " + field + " is " + *v + ", not " + rest;
    return false;
  }
  return true;
}

bool HeadlessDriver::Commands::expect_file(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_files(true, rest, error);
}

bool HeadlessDriver::Commands::expect_nofile(HeadlessDriver& d, std::string& rest, std::string& error) {
  return d.expect_files(false, rest, error);
}

// A form that fits no row above.
bool HeadlessDriver::Commands::expect_what(HeadlessDriver&, std::string&, std::string& error) {
  // Fails whatever words follow, so a misspelt expectation stops the script instead of passing
  // unnoticed.
  error = "expect what? (scene, visible, hidden, text, count, parent, position, log, state, file, nofile, "
          "playing, tracked)";
  return false;
}

}  // namespace quillo
