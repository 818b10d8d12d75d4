/*
 * Turns the app state and the progress notes into the greeting and the figures of the main menu.
 * Start reads the notes of the current user, menu_progress_of merges them with the record, and
 * first_name_of shortens the user id to a name. The labels are filled once, so they do not follow
 * changes made while the screen is up.
 */
#include "startup/menu_progress.h"

#include <algorithm>
#include <cctype>

#include "platform/files/files.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/record_files.h"
#include "vocabulary/store.h"

namespace quillo {

namespace {
constexpr size_t kLongestName = 14;  // characters; a longer first name is cut to fit the greeting

int clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

MenuProgress menu_progress_of(const DataModel& m, const ProgressNotes& notes,
                              const std::function<void(const std::string&)>& log) {
  MenuProgress p;
  p.stamps = static_cast<int>(m.ww_selo1) + m.ww_selo2 + m.ww_selo3 + m.ww_selo4;
  // A total of 0, as a cleared app state holds, falls back to 2. The done count is then held
  // within the total, so 3 done out of 2 shows as 2.
  p.ar_total = m.ar_total > 0 ? m.ar_total : 2;
  p.ar_done = clamp(m.ar_feitas, 0, p.ar_total);
  if (m.PlayerCards_Array && !m.PlayerCards_Array->empty()) {
    std::string error;
    if (auto items = JsonHelper::FromJson(*m.PlayerCards_Array, &error)) p.own_words = static_cast<int>(items->size());
    else log("<quillo>menu: the own word list is not readable (" + error + "); shown as 0");
  }
  // A category counted in the record but opened before the notes were kept still counts.
  int timed = 0;
  // A category with both a time and a note counts once, since the whole condition picks 1 or 0.
  for (int c = 0; c < kCategories; ++c) timed += m.mv_tempo(c) > 0 || notes.categories.count(c) ? 1 : 0;
  // The larger count is taken and not the sum, as both may cover the same categories: 3 found here
  // and 5 in the record give 5. A record value of 40 is first held to 28.
  p.categories = std::max({timed, clamp(m.mv_feitas, 0, kCategories)});
  p.checkpoints = static_cast<int>(notes.checkpoints.size());
  return p;
}

// The cut comes before the digit check, so "ana_2" gives "Ana" while "ana2" gives nothing. An id
// that begins with a separator also gives nothing, because its first word is empty.
std::string first_name_of(const std::string& user_id) {
  std::string s = user_id;
  if (const size_t at = s.find('@'); at != std::string::npos) s.resize(at);
  // The first word: up to a space, a dot, an underscore or a hyphen.
  const size_t end = s.find_first_of(" ._-+");
  if (end != std::string::npos) s.resize(end);
  if (s.empty() || !text::valid(s)) return "";
  // An enrolment number or anything with digits is no name to greet.
  if (std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || c < 0x20; })) return "";
  if (s == "NULL") return "";
  // Counted in characters and not bytes, so the cut cannot split an accented letter.
  if (text::length(s) > kLongestName) s = text::first(s, kLongestName);
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    s[0] = static_cast<char>(std::toupper(b0));
  } else if (b0 == 0xC3 && s.size() > 1) {
    // Accented Latin small letters (à … þ, not ÷) have their capital 0x20 below.
    const auto b1 = static_cast<unsigned char>(s[1]);
    // é is C3 A9 and becomes C3 89, É. ÿ (BF) stays as it is, because its capital is not in this
    // block.
    if (b1 >= 0xA0 && b1 <= 0xBE && b1 != 0xB7) s[1] = static_cast<char>(b1 - 0x20);
  }
  return s;
}

void menu_progress::Start() {
  const DataModel& m = DataModel::instance();
  const Text id = user_id(m);
  auto say = [this](const std::string& line) { log(line); };
  const ProgressNotes notes = read_progress_notes(*services().files, id, say);
  const MenuProgress p = menu_progress_of(m, notes, say);

  const std::string name = first_name_of(shown(id));
  // Without a usable name both greeting labels keep the text they already have.
  if (!name.empty()) {
    set_text(greeting, "Olá, " + name + "! O que vamos aprender hoje?");
    set_text(greeting_en, "Hi, " + name + "! What shall we learn today?");
  }
  const auto n = [](int v) { return std::to_string(v); };
  // Only 1 takes the singular, so zero reads "0 palavras".
  const auto plural = [](int v, const char* one, const char* many) { return std::to_string(v) + (v == 1 ? one : many); };
  set_text(world, "⭐ " + n(p.stamps) + " de " + n(p.stamps_total) + " carimbos\n" + n(p.stamps) + " of " +
                      n(p.stamps_total) + " stamps");
  set_text(vocabulary, plural(p.own_words, " palavra", " palavras") + " · " + plural(p.categories, " categoria", " categorias") +
                           "\n" + plural(p.own_words, " word", " words") + " · " + plural(p.categories, " category", " categories"));
  set_text(ar, "🎯 " + n(p.ar_done) + " de " + n(p.ar_total) + " atividades\n" + n(p.ar_done) + " of " + n(p.ar_total) +
                   " activities");
  set_text(checkpoints, plural(p.checkpoints, " aberto", " abertos") + "\n" + plural(p.checkpoints, " opened", " opened"));
  if (mascot) play_motion(*mascot, Motion::idle);
}

}  // namespace quillo
