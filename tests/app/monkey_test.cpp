// Every scene of the app under a monkey: random taps, drags and back keys, random bytes typed
// into every text input, random school answers and picker answers, for a number of frames. Any
// fault the guards catch, any step ended by an error, anything thrown out of a frame fails it,
// with the seed and the last actions to replay it. Under the sanitizer build a memory fault
// stops it too.
//
// Short by default (a fixed seed); scripts/monkey.sh runs it long with new seeds:
//   QUILLO_MONKEY_SEED=N QUILLO_MONKEY_FRAMES=N build-asan/tests/test_app --gtest_filter='Monkey*'

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "state/DataModel.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// Opens each scene of the table in a fresh fixture and drives it with a Monkey, which takes one
// random turn before each frame. Actions, typed text, server replies and picker results draw on
// one seeded generator, so a seed replays the same choices. The Monkey notes what it is about to
// do, and the test prints that trail when a frame throws or the log holds a step stopped by an
// error. Seed and frame count come from the environment through env_number, which falls back when
// a value is absent or not wholly a number.
unsigned long long env_number(const char* name, unsigned long long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  // 300x stops the parse at x, so the fallback is used instead of 300.
  return end && *end == '\0' ? n : fallback;
}

// The build's assets (the baked dictionary and clips) when there are any, else the sources.
std::string monkey_assets() {
  const std::string built = std::string(QUILLO_BINARY_DIR) + "/assets";
  return std::filesystem::exists(built + "/MyData.json") ? built : testing::source_assets();
}

class Monkey {
 public:
  Monkey(testing::EngineFixture& f, unsigned long long seed) : f_(f), rng_(seed) {
    // The handler keeps this, so the Monkey must stay in place while requests can arrive; replies
    // take their turn in the same random sequence as the actions.
    f_.http.set_handler([this](const FakeHttpClient::Request&) { return answer(); });
  }

  void run(int frames) {
    for (int k = 0; k < frames; ++k) {
      act();
      // About one frame in ten is a half-second hitch: 300 frames cover roughly 270 / 60 + 30 *
      // 0.5 = 19.5 seconds of app time.
      f_.engine->frame(pick(10) == 0 ? 0.5f : 1.f / 60.f);
    }
  }
  // The last actions, oldest first.
  std::string recent() const {
    std::string out;
    for (const auto& a : actions_) out += "  " + a + "\n";
    return out;
  }

 private:
  // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size_t; act checks
  // for empty lists before it draws from them.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <class T>
  const T& one_of(const std::vector<T>& v) { return v[pick(v.size())]; }
  // Called before the action it describes, so an action that throws is still the last one in the
  // trail.
  void note(std::string a) {
    actions_.push_back((f_.engine->scene() ? f_.engine->scene()->name() : std::string("?")) + ": " + std::move(a));
    if (actions_.size() > 30) actions_.pop_front();
  }

  std::vector<View*> views(bool (*wanted)(const View&)) const {
    std::vector<View*> out;
    if (Scene* s = f_.engine->scene())
      for (const auto& r : s->roots())
        for_each_view(*r, [&](View& v) {
          if (v.active_in_hierarchy() && !v.leaving() && wanted(v)) out.push_back(&v);
        });
    return out;
  }
  static bool interactive(const View& v) { return v.button || v.input || v.dropdown || v.scroll || v.pointer.any(); }
  static bool text_input(const View& v) { return v.input.has_value(); }

  Vec2 centre(View& v) {
    // Bounds are read only after a layout, so they reflect what earlier actions changed.
    f_.engine->layout();
    const Rect b = v.screen_bounds();
    return {b.x + b.w * 0.5f, b.y + b.h * 0.5f};
  }
  Vec2 anywhere() {
    const Vec2 s = f_.engine->screen_size();
    // On a 1080 wide screen this gives whole pixels 0 to 1079, so the point is on the screen.
    return {static_cast<float>(pick(static_cast<size_t>(s.x))), static_cast<float>(pick(static_cast<size_t>(s.y)))};
  }

  // Text a child, a keyboard or a broken one may give: plain and accented words, emoji,
  // ill-formed UTF-8, control characters, quotes and escapes, raw bytes, long runs.
  std::string typed() {
    static const std::vector<std::string> pieces = {
        "ana", "Olá", "maçã", "P.E.", "🎒", "👩‍👧", "\xED\xA0\x80", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xC3", "\xFF",
        "\"", "\\", "\\n", "\n", "\t", "%", "%00", "@", "@quillo.test", "{\"Items\":[", "]}", "..", "/", "NULL",
        "userinfo_", ".dat", " ", "0", "-1", "2147483648"};
    std::string s;
    const size_t n = 1 + pick(6);
    for (size_t k = 0; k < n; ++k) {
      if (pick(3) == 0) {
        const size_t len = 1 + pick(12);
        for (size_t b = 0; b < len; ++b) s.push_back(static_cast<char>(pick(256)));
      } else {
        s += one_of(pieces);
      }
    }
    // One time in twenty the text built above is thrown away for a run of 200 to 799 letters w.
    if (pick(20) == 0) s = std::string(200 + pick(600), 'w');
    return s;
  }

  HttpResult answer() {
    static const std::vector<std::string> bodies = {
        "", "[]", "[{}]", "{}", "OK", "ok", "null", "[null]", "{\"a\":", "<html>502</html>",
        "[{\"matricula\":\"2023\",\"email\":\"ana@quillo.test\",\"ww_feitas\":\"9\"}]",
        "[{\"filial\":\"\xED\xA0\x80\",\"id\":\"1\"}]", "[{\"link\":\"javascript:alert(1)\"}]", "1e999", "-0"};
    const size_t k = pick(6);
    if (k == 0) return failure("Could not connect");
    if (k == 1) return error_status(500, "oops");
    std::string body = one_of(bodies);
    // Two thirds of the replies get here and a third of those gain junk at the end, about 2 in 9
    // overall.
    if (pick(3) == 0) body += typed();
    return ok_text(body);
  }

  void act() {
    Engine& e = *f_.engine;
    // Of twenty draws, seven tap a view, two tap anywhere, four type, and one each drags, goes
    // back, picks an option or answers the picker; the last three only let time pass, as does a
    // draw that finds no target.
    switch (pick(20)) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: {
        const auto vs = views(interactive);
        if (vs.empty()) break;
        View* v = one_of(vs);
        note("tap " + v->path());
        const Vec2 at = centre(*v);
        e.pointer_down(at);
        e.pointer_up(at);
        break;
      }
      case 7: case 8: {
        const Vec2 at = anywhere();
        note("tap at " + std::to_string(at.x) + "," + std::to_string(at.y));
        e.pointer_down(at);
        e.pointer_up(at);
        break;
      }
      case 9: case 10: case 11: case 12: {
        const auto vs = views(text_input);
        if (vs.empty()) break;
        View* v = one_of(vs);
        const std::string t = typed();
        std::ostringstream hex;
        // unsigned char matters: a signed 0xFF would widen to -1 and print as ffffffff.
        for (unsigned char c : t) hex << std::hex << static_cast<int>(c) << ' ';
        note("type into " + v->path() + ": " + hex.str());
        e.focus(v);
        e.type_text(t);
        if (pick(3) == 0) e.push({InputEvent::Kind::backspace, {}, {}});
        if (pick(2) == 0) e.push({InputEvent::Kind::enter, {}, {}});
        break;
      }
      case 13: {
        const auto vs = views(interactive);
        if (vs.empty()) break;
        View* v = one_of(vs);
        const Vec2 from = centre(*v);
        // From -400 to 400 on each axis; a move of 400 is reported at 100, 200, 300 and 400 before
        // the release.
        const Vec2 by{static_cast<float>(pick(801)) - 400.f, static_cast<float>(pick(801)) - 400.f};
        note("drag " + v->path());
        e.pointer_down(from);
        for (int k = 1; k <= 4; ++k) e.pointer_move(from + by * (static_cast<float>(k) / 4.f));
        e.pointer_up(from + by);
        break;
      }
      case 14: note("back"); e.press_back(); break;
      case 15: {
        const auto vs = views([](const View& v) { return v.dropdown && !v.dropdown->options.empty(); });
        if (vs.empty()) break;
        View* v = one_of(vs);
        const int k = static_cast<int>(pick(v->dropdown->options.size()));
        note("pick " + std::to_string(k) + " of " + v->path());
        e.pick(*v, k);
        break;
      }
      case 16: {
        if (!f_.picker.is_open()) break;
        const std::string data = QUILLO_TEST_DATA;
        switch (pick(5)) {
          case 0: note("picker photo"); f_.picker.pick(data + "/vocabulary/photo.jpg", static_cast<int>(pick(8))); break;
          case 1: note("picker not a picture"); f_.picker.pick(data + "/vocabulary/not_a_picture.jpg"); break;
          case 2: note("picker missing file"); f_.picker.pick(f_.data.path() + "/gone.jpg", 0); break;
          case 3: note("picker error"); f_.picker.fail(typed()); break;
          default: note("picker cancel"); f_.picker.cancel(); break;
        }
        break;
      }
      default: break;  // time passes
    }
  }

  testing::EngineFixture& f_;
  std::mt19937_64 rng_;
  std::deque<std::string> actions_;
};

TEST(Monkey, NoInputEndsOrBreaksAnyScene) {
  const unsigned long long seed = env_number("QUILLO_MONKEY_SEED", 17);
  const int frames = static_cast<int>(env_number("QUILLO_MONKEY_FRAMES", 300));
  const std::string assets = monkey_assets();
  const auto table = scene_table();
  for (size_t k = 0; k < table.size(); ++k) {
    const SceneEntry& entry = table[k];
    SCOPED_TRACE("scene " + entry.name + ", seed " + std::to_string(seed));
    // DataModel is shared by the whole process, so what the last scene left is cleared before the
    // next fixture is built.
    DataModel::reset();
    DataModel::instance().email = std::string("monkey@quillo.test");
    testing::EngineFixture f(table, {1080, 1920}, assets);
    register_all(f.registry);
    ASSERT_TRUE(f.engine->open_now(entry.name)) << f.engine->last_error();
    // Seed 17 gives 17003 for the scene at index 3, so scenes differ while a replay needs only the
    // 17 in the trace.
    Monkey monkey(f, seed * 1000 + k);
    try {
      monkey.run(frames);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "thrown out of a frame: " << e.what() << "\nlast actions:\n" << monkey.recent();
    }
    // Errors caught inside the engine do not reach the catch above and are looked for in the log;
    // the trail printed is from the end of the run, not the moment of the error.
    for (const auto& line : f.log.lines())
      if (line.find("stopped by an error") != std::string::npos || line.find("step ended by an error") != std::string::npos)
        ADD_FAILURE() << line << "\nlast actions:\n" << monkey.recent();
  }
}

}  // namespace
}  // namespace quillo
