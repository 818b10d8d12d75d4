/*
 * Builds a scrolling grid of category buttons from a packaged JSON array and opens the board for
 * the tapped one. Start takes the shared click counts from DataModel, then PreencheMenu reads the
 * file, keeps the parsed list in DataModel and instantiates the buttons. A tap stores its index as
 * id_list before the next scene is opened, so the index must stay aligned with DB_Array.
 */
#include "vocabulary/vocabulary.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/files/files.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"

namespace quillo {

void vocabulary::Start() {
  clicks = DataModel::instance().mv_clicks;
  PreencheMenu();
}

void vocabulary::PreencheMenu() {
  DataModel& m = DataModel::instance();
  Files& files = *services().files;
  std::string error;
  auto packaged = files.read_asset("MyData.json", &error);
  if (!packaged) {
    log("<quillo>vocabulary: cannot read the packaged MyData.json: " + error);
    return;
  }
  path = files.data_path("db");
  // The copy "db" is written and read back; when either fails the packaged bytes serve.
  std::optional<std::string> back;
  // back gets a value only when both the write and the read-back succeed, so one test below covers
  // either failure.
  if (files.write_atomic(path, *packaged, &error)) back = files.read_text(path, &error);
  if (!back) {
    log("<quillo>vocabulary: the copy db failed (" + error + "); reading the packaged file instead");
    back = std::string(packaged->begin(), packaged->end());
  }
  jsonString = *back;
  // The false argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next test replaces with an empty array.
  nlohmann::json list = nlohmann::json::parse(jsonString, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    log("<quillo>vocabulary: MyData.json is not a JSON array; no categories");
    list = nlohmann::json::array();
  }
  log(path);
  log("<quillo>>> " + std::to_string(list.size()));
  m.DB_Array = list;

  View* panel = find_view("Panel");
  const int W = screen_width();
  // The list is as tall as its rows, so it scrolls to the last category and no further.
  if (panel && panel->arrange && panel->arrange->kind == ArrangeFacet::Kind::grid) {
    const auto& a = *panel->arrange;
    const size_t shown_count = std::min(list.size(), grp.size());
    // Division rounded up: 28 buttons in 3 columns give (28 + 3 - 1) / 3 = 10 rows. The max with 1
    // keeps a column count of zero from dividing by zero.
    const size_t rows = (shown_count + static_cast<size_t>(std::max(1, a.columns)) - 1) / static_cast<size_t>(std::max(1, a.columns));
    panel->size.y = 2 * a.padding + static_cast<float>(rows) * (a.cell.y + a.spacing);
  }
  for (size_t idx = 0; idx < list.size(); ++idx) {
    const int i = static_cast<int>(idx);
    // grp has 28 slots, so index 28, the 29th category, ends the loop before anything is written
    // past the array.
    if (i >= static_cast<int>(grp.size())) {
      log("<quillo>vocabulary: more than 28 categories; category " + std::to_string(i + 1) + " and later get no button");
      break;
    }
    if (!Grupo || !panel) {
      log("<quillo>vocabulary: the screen layout has no button template or no Panel");
      break;
    }
    const nlohmann::json& cat = list[idx];
    // A category that is not an object, a missing key and a value that is not a string all yield
    // an empty string, so one bad entry still gets its button.
    auto text = [&](const char* key) {
      auto it = cat.is_object() ? cat.find(key) : cat.end();
      return it != cat.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    View* b = scene().instantiate(*Grupo, {static_cast<float>(W / 2), static_cast<float>(W / 2)}, 0);
    grp[idx] = b;
    scene().set_parent(*b, *panel);
    b->name = "grp" + std::to_string(i);
    const std::string foto = text("foto");
    log("<quillo>IMG=>icones/" + foto);
    if (View* icon = b->child(3); icon && icon->image) icon->image->picture = "icones/" + foto;
    b->scale = {1, 1, 1};
    set_active(b->child(0), false);
    set_active(b->child(1), false);
    set_active(b->child(2), false);
    set_active(b->child(3), true);
    if (View* label = b->child(4)) {
      set_text(label, std::to_string(i + 1) + " - " + text("title"));
      const Vec2 p = label->screen_position();
      label->set_screen_position({p.x - 20, p.y});
    }
    if (!b->button) b->button.emplace();
    // i is captured by value, because the loop variable is gone by the time of the tap.
    on_tap(b, [this, i] { GotoClassroomObjects(i); });
  }
}

void vocabulary::GotoClassroomObjects(int i) {
  log("<quillo>CHAMAR O CLASSROOM..." + std::to_string(i));
  if (i >= 0 && i < static_cast<int>(grp.size()) && grp[static_cast<size_t>(i)])
    set_active(grp[static_cast<size_t>(i)]->child(0), true);
  set_active(loading, true);
  DataModel& m = DataModel::instance();
  m.id_list = i;
  log("TOTAL: " + std::to_string(m.mv_feitas));
  if (clicks) m.mv_clicks = clicks;
  log("TOTAL: " + std::to_string(m.mv_feitas));
  open_scene("classroomObjects");
}

void vocabulary::GotoMenu() {
  set_active(loading, true);
  open_scene("menu");
}

}  // namespace quillo
