/*
 * Runs a whole bake, from loaded content to a filled output folder. bake() turns categories and
 * cards into Jobs, compares their hashed stamps with the state file in the cache, and lets a pool
 * of threads make the stale ones there. A job writes to a part file that is renamed into place,
 * and its stamp is recorded only after that. Then the output folder is filled from the cache and
 * outdated files named in its manifest are removed. The order matters: the cache lock comes before
 * the state is read, and the threads are joined before their results are used.
 */
#include "tools/bake/bake.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/hash/fnv1a.h"
#include "platform/picture/picture.h"
#include "platform/threads/workers.h"
#include "tools/bake/content.h"
#include "tools/bake/draw.h"
#include "tools/bake/voice.h"

namespace quillo::bake {

namespace fs = std::filesystem;

namespace {

// The code that draws and the code that speaks (hashes of their sources, from the build).
constexpr const char* kPictureVersion = "pictures " QUILLO_BAKE_DRAW_CODE;
constexpr const char* kSoundVersion = "sounds " QUILLO_BAKE_SOUND_CODE;
constexpr const char* kStateFile = "bake-state.json";
constexpr const char* kManifest = ".baked-files";  // in the output folder: what the bake put there

// Not FNV's usual basis, but the one the baked names and cache stamps were made with.
constexpr uint64_t kBakeHashBasis = 1469598103934665603ull;
// Serves both the job stamps and the serials given to speech, so another basis would make the
// stamps in an existing state file mismatch and remake the cache.
uint64_t fnv(const std::string& s) { return hash::fnv1a64(s, kBakeHashBasis); }

// Pads with zeros to 16 digits, so 255 gives 00000000000000ff; the buffer's 17th byte holds the
// closing null.
std::string hex(uint64_t v) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

// Tells a font by path and byte count, without opening it as a font. A missing file still gets an
// identity, so the run can go on until a picture really has to be drawn.
std::string font_identity(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return path + ":" + (ec ? std::string("missing") : std::to_string(size));
}

// A file that cannot be opened gives nullopt, which differs from the empty string of an empty
// file. The comparisons in bake() rely on it: an absent file never equals the wanted text and so
// gets written.
std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes beside the target and renames, so a stopped run never leaves half a file.
bool write_file(const fs::path& p, const std::string& bytes) {
  std::error_code ec;
  // The error is not looked at here: without the folder, opening the part file below fails and
  // gives false.
  fs::create_directories(p.parent_path(), ec);
  const fs::path tmp = p.string() + ".part";
  {
    // The inner block closes the stream before the rename gives the file its final name.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::rename(tmp, p, ec);
  return !ec;
}

// An empty encoding counts as a failure, so it never replaces a picture with an empty file.
bool write_png(const fs::path& p, const Picture& pic) {
  const auto bytes = encode_png(pic);
  return !bytes.empty() && write_file(p, std::string(bytes.begin(), bytes.end()));
}

struct Job {
  std::string rel;    // path inside the assets folder
  // Plain text while the jobs are collected; bake() replaces it with its hash before comparing.
  std::string stamp;  // what the output is made from
  // Sends the job to the front of the queue, picks the ending of its part file and counts it in
  // the closing line.
  bool sound = false;
  // Runs on a pool thread. `target` is the part file, not the final path, and `why` is filled when
  // it returns false.
  std::function<bool(const fs::path& target, std::string& why)> make;
};

// Holds the cache folder for one run: builds that share it take turns.
class CacheLock {
 public:
  explicit CacheLock(const fs::path& dir) {
    fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    // Blocks until any other holder of the lock has closed its descriptor.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  // Closing the descriptor gives up the lock. The file stays, as the next run locks the same one.
  ~CacheLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

int bake(const Options& o, std::ostream& log) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<Category> cats;
  std::vector<std::string> errors;
  if (!load_content(o.content, cats, errors)) {
    for (const auto& e : errors) log << "bake: " << e << "\n";
    return 1;
  }
  if (!o.only.empty()) {
    std::erase_if(cats, [&](const Category& c) { return c.key != o.only; });
    if (cats.empty()) {
      log << "bake: no category \"" << o.only << "\"\n";
      return 1;
    }
  }
  // Without a cache folder the output folder doubles as the cache, and the copying step further
  // down is skipped.
  const fs::path cache = o.cache.empty() ? fs::path(o.out) : fs::path(o.cache);
  const fs::path out = o.out;
  std::error_code ec;
  fs::create_directories(cache, ec);
  fs::create_directories(out, ec);
  if (ec) {
    log << "bake: cannot make " << out.string() << ": " << ec.message() << "\n";
    return 1;
  }
  // Lives until bake() returns, so reading the state, making the files and copying them all happen
  // under one lock.
  CacheLock hold(cache);

  // Fonts open only when a picture has to be drawn.
  std::unique_ptr<Glyphs> glyphs;
  std::mutex glyphs_lock;
  std::string font_error;
  // Pool threads call this together: the first opens the fonts while the others wait. Once
  // font_error holds a text, every later call gives null without another try.
  auto fonts = [&]() -> Glyphs* {
    std::lock_guard<std::mutex> g(glyphs_lock);
    if (!glyphs) {
      glyphs = std::make_unique<Glyphs>(o.emoji_font, o.text_font);
      glyphs->ready(&font_error);
    }
    return font_error.empty() ? glyphs.get() : nullptr;
  };
  std::string voice_error;
  // Having no voice does not stop the run here; a sound job that has to run reports voice_error
  // itself.
  const Voice voice = choose_voice(voice_error);

  // Besides the code, the libraries and fonts that draw decide a picture's pixels.
  const std::string drawn_by = drawing_libraries() + "|" + font_identity(o.emoji_font) + "|" + font_identity(o.text_font);
  std::vector<Job> jobs;
  auto picture_job = [&](const std::string& rel, const std::string& what,
                         std::function<bool(Glyphs&, Picture&, std::string&)> draw) {
    // `what` has to name every input that `draw` uses, or a change in one would leave the old
    // picture in place. The fonts and their error are captured by reference, which holds because
    // the pool is joined before bake() returns.
    jobs.push_back({rel, std::string(kPictureVersion) + "|" + drawn_by + "|" + what, false,
                    [&fonts, &font_error, draw](const fs::path& target, std::string& why) {
                      Glyphs* g = fonts();
                      if (!g) {
                        why = font_error;
                        return false;
                      }
                      Picture pic;
                      if (!draw(*g, pic, why)) return false;
                      if (!write_png(target, pic)) {
                        why = "cannot write " + target.string();
                        return false;
                      }
                      return true;
                    }});
  };
  for (const auto& c : cats) {
    Rgba colour;
    parse_hex_colour(c.colour, colour);
    const std::string where = c.source;
    picture_job(icon_file(c), "icon|" + c.colour + "|" + c.icon.emoji + "|" + c.icon.draw,
                [colour, art = c.icon, where](Glyphs& g, Picture& p, std::string& why) {
                  if (draw_icon(g, art, colour, p, why)) return true;
                  why = where + " icon: " + why;
                  return false;
                });
    for (const auto& card : c.cards) {
      const std::string at = c.source + " \"" + card.say + "\"";
      picture_job(tile_file(card), "tile|" + c.colour + "|" + card.art.emoji + "|" + card.art.draw,
                  [colour, art = card.art, at](Glyphs& g, Picture& p, std::string& why) {
                    if (draw_tile(g, art, colour, p, why)) return true;
                    why = at + ": " + why;
                    return false;
                  });
      // The word is in this stamp but not in the tile's, since only the large picture is given it:
      // a changed word remakes one picture, not two.
      picture_job(large_file(card), "large|" + c.colour + "|" + card.art.emoji + "|" + card.art.draw + "|" + card.word,
                  [colour, art = card.art, word = card.word, at](Glyphs& g, Picture& p, std::string& why) {
                    if (draw_large(g, art, colour, word, p, why)) return true;
                    why = at + ": " + why;
                    return false;
                  });
      const std::string rel = sound_file(card);
      jobs.push_back({rel, std::string(kSoundVersion) + "|" + voice.name + "|" + card.say, true,
                      [&voice, &voice_error, &cache, say = card.say, at, name = card.name](const fs::path& target,
                                                                                           std::string& why) {
                        if (voice.kind == Voice::Kind::none) {
                          why = voice_error;
                          return false;
                        }
                        // Each card name gets its own scratch path, so sounds made at the same
                        // time do not share one.
                        const auto work = (cache / ".work" / name).string();
                        // The low 31 bits of the name's hash: the same name gets the same serial
                        // in every run, whatever the order of the jobs.
                        const unsigned serial = static_cast<unsigned>(fnv(name) & 0x7FFFFFFF);
                        if (speak(voice, say, target.string(), work, serial, why)) return true;
                        why = at + ": " + why;
                        return false;
                      }});
    }
  }
  // Belongs to no card and ignores the fonts, but goes through the same path as the other pictures
  // and so carries the same stamp parts.
  picture_job(std::string("fotos/") + kPlusTileName + ".png", "plus", [](Glyphs&, Picture& p, std::string&) {
    p = draw_plus_tile();
    return true;
  });

  // Stamps of what the cache holds.
  nlohmann::json state = nlohmann::json::object();
  if (auto text = read_file(cache / kStateFile)) {
    // Parsing without exceptions turns a damaged file into a value that is not an object. The
    // state then starts empty and everything is remade.
    state = nlohmann::json::parse(*text, nullptr, false);
    if (!state.is_object()) state = nlohmann::json::object();
  }
  // These point into `jobs`, which must not grow from here on.
  std::vector<Job*> todo;
  for (auto& j : jobs) {
    j.stamp = hex(fnv(j.stamp));
    // A matching stamp is not enough: a file deleted from the cache is made again.
    const bool fresh = state.contains(j.rel) && state[j.rel] == j.stamp && fs::is_regular_file(cache / j.rel, ec);
    if (o.force || !fresh) todo.push_back(&j);
  }

  // Sounds first: they are the slow part, and pictures fill the gaps.
  std::stable_partition(todo.begin(), todo.end(), [](const Job* j) { return j->sound; });
  // Works as a ticket counter: each thread takes the next index, so no job is made twice and quick
  // threads simply take more.
  std::atomic<size_t> next{0};
  std::mutex done_lock;
  std::vector<std::string> faults;
  std::map<std::string, std::string> made;
  const unsigned cores = usable_cpus();
  // Never more threads than jobs: 3 stale outputs on 8 cores start 3 threads, and none start when
  // all is fresh.
  const size_t workers = std::min<size_t>(todo.size(), o.jobs > 0 ? static_cast<size_t>(o.jobs) : cores);
  std::vector<std::thread> pool;
  for (size_t w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (size_t i = next++; i < todo.size(); i = next++) {
        Job& j = *todo[i];
        const fs::path target = cache / j.rel;
        std::error_code e;
        fs::create_directories(target.parent_path(), e);
        // The real ending is kept at the end, so fotos/a.png is first made as
        // fotos/a.png.part.png.
        const fs::path part = target.string() + ".part" + (j.sound ? ".ogg" : ".png");
        std::string why;
        const bool ok = j.make(part, why);
        if (ok) fs::rename(part, target, e);
        // Taken only after the slow work; it guards `faults` and `made`, which the threads share.
        std::lock_guard<std::mutex> g(done_lock);
        if (!ok || e) {
          faults.push_back(why.empty() ? "cannot make " + j.rel : why);
          fs::remove(part, e);
        } else {
          made[j.rel] = j.stamp;
        }
      }
    });
  // From here on `faults` and `made` are read without the lock.
  for (auto& t : pool) t.join();
  // Successes are recorded even when other jobs failed, so the next run has only the failed ones
  // to repeat.
  for (const auto& [rel, stamp] : made) state[rel] = stamp;
  if (o.only.empty()) {
    std::set<std::string> known;
    for (const auto& j : jobs) known.insert(j.rel);
    // Drops the stamps of outputs no card makes now. A run of one category knows only its own jobs
    // and must skip this, or it would forget the others' stamps.
    for (auto it = state.begin(); it != state.end();) it = known.count(it.key()) ? std::next(it) : state.erase(it);
  }
  write_file(cache / kStateFile, state.dump(1) + "\n");
  fs::remove_all(cache / ".work", ec);
  if (!faults.empty()) {
    // Counted before equal messages are merged, so two outputs failing for one reason print one
    // line but count as 2.
    const size_t failed = faults.size();
    std::sort(faults.begin(), faults.end());
    faults.erase(std::unique(faults.begin(), faults.end()), faults.end());  // a card's tile and large picture
    for (const auto& f : faults) log << "bake: " << f << "\n";
    log << "bake: " << failed << " of " << todo.size() << " outputs failed\n";
    return 1;
  }

  // The category file, then the output folder made equal to the cache.
  const std::string category_text = category_file(cats);
  if (read_file(cache / "MyData.json") != category_text) write_file(cache / "MyData.json", category_text);
  std::set<std::string> wanted = {"MyData.json"};
  for (const auto& j : jobs) wanted.insert(j.rel);
  size_t copied = 0, removed = 0;
  // Resolves links and dots, so two spellings of one folder count as the same.
  const bool same_folder = fs::weakly_canonical(cache, ec) == fs::weakly_canonical(out, ec);
  if (!same_folder) {
    for (const auto& rel : wanted) {
      const auto src = read_file(cache / rel);
      if (!src) {
        log << "bake: the cache lost " << rel << "\n";
        return 1;
      }
      // Compares whole contents, so unchanged files are not rewritten.
      if (read_file(out / rel) != src) {
        if (!write_file(out / rel, *src)) {
          log << "bake: cannot write " << (out / rel).string() << "\n";
          return 1;
        }
        ++copied;
      }
    }
  }
  // Files this bake put into the output folder before and no card makes now go; anything
  // else there (hand-made assets copied beside the baked ones) is not the bake's to remove.
  const fs::path manifest = out / kManifest;
  std::string listed;
  for (const auto& rel : wanted) listed += rel + "\n";
  if (auto before = read_file(manifest)) {
    std::istringstream lines(*before);
    std::string rel;
    // A name with ".." is passed over because it could lead out of the folder. fs::remove gives
    // false for a file already gone, so `removed` counts real removals.
    while (std::getline(lines, rel))
      if (!rel.empty() && !wanted.count(rel) && rel.find("..") == std::string::npos && fs::remove(out / rel, ec))
        ++removed;
  }
  // Written after the removals, so a run stopped before this point still finds the old names next
  // time. `wanted` is sorted, which keeps the text equal between runs.
  if (read_file(manifest) != listed) write_file(manifest, listed);
  // The cache is the bake's own; a run of one category leaves the others' files there.
  if (!same_folder && o.only.empty())
    for (const char* dir : {"fotos", "icones", "audio"})
      for (const auto& e : fs::directory_iterator(cache / dir, ec))
        if (e.is_regular_file() && !wanted.count(std::string(dir) + "/" + e.path().filename().string()))
          fs::remove(e.path(), ec);

  size_t sounds = 0;
  // Counts the outputs made in this run, not those that were still fresh.
  for (const auto* j : todo) sounds += j->sound ? 1 : 0;
  size_t cards = 0;
  for (const auto& c : cats) cards += c.cards.size();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", secs);
  log << "bake: " << cats.size() << " categories, " << cards << " cards; made " << (todo.size() - sounds)
      << " pictures and " << sounds << " sounds (" << voice.name << "), copied " << copied << ", removed " << removed
      << ", in " << took << " s\n";
  return 0;
}

}  // namespace quillo::bake
