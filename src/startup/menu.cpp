/*
 * Lays out the four area buttons once, then animates them in turn and opens the area the user
 * picks. Start scales and moves the buttons by screen width; Update begins one animation after
 * another, and a ZerarTimer started with each ends it. The exits all go through leave, which shows
 * the loading view before it opens the scene.
 */
#include "startup/menu.h"

#include <string>

#include "platform/analytics/analytics.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"

namespace quillo {

namespace {
// Moves a view by whole screen pixels from where it shows now (z is always 0 on screen).
void move_by(View* v, float dx, float dy) {
  if (!v) return;
  const Vec2 p = v->screen_position();
  v->set_screen_position({p.x + dx, p.y + dy});
}

void scale_all(View* v, float s) {
  if (v) v->scale = {s, s, s};
}

View* caption(View* b) { return b ? b->child(0) : nullptr; }
}  // namespace

void menu::Start() {
  const auto& clicks = DataModel::instance().mv_clicks;
  if (clicks && !clicks->empty()) log("###### MENU ->" + std::to_string(clicks->front()));
  else log("###### MENU -> (no category clicks in the app state)");
  services().analytics->event("MenuAcessado");

  const int W = screen_width();
  const int H = screen_height();
  View* buttons[] = {btn1, btn2, btn3, btn4};
  for (View* b : buttons)
    if (!b) log("<quillo>menu: an area button is not set by the screen layout");

  if (engine().is_tablet_width(W)) {
    for (View* b : buttons) {
      scale_all(b, 0.69f);
      scale_all(caption(b), 0.8f);
    }
    // Integer quotients first, as the tablet layout was measured with them.
    const float side = static_cast<float>(W / 10 + W / 80);
    // On a 1280 by 800 screen side is 128 + 16 = 144, up_top is 53 and up_bottom is 200 - 17 =
    // 183. Merging the two terms of up_bottom into 41 * H / 180 would give 182, so the divisions
    // have to stay separate.
    const float up_top = static_cast<float>(H / 15);
    const float up_bottom = static_cast<float>(H / 4 - H / 45);
    move_by(btn1, side, up_top);
    move_by(btn2, -side, up_top);
    move_by(btn3, side, up_bottom);
    move_by(btn4, -side, up_bottom);
    const float shift = static_cast<float>(W / 15);
    move_by(caption(btn1), -shift, 0);
    move_by(caption(btn2), shift, 0);
    move_by(caption(btn3), -shift, 0);
    move_by(caption(btn4), shift, 0);
  } else {
    for (View* b : buttons) scale_all(caption(b), 0.8f);
  }
}

void menu::Update(float dt) {
  countdown += dt;
  if (!(countdown > 3)) return;
  set_go(i, 1);
  countdown = 0;
  // A turn begins about every 3 seconds but lasts 6, so animations overlap. A full round takes 12
  // seconds, which leaves a button 6 seconds of rest before its next turn. The number is passed by
  // value because i moves on right after.
  StartCoroutine(ZerarTimer(i));
  i = i + 1 > 4 ? 1 : i + 1;
}

Step menu::ZerarTimer(int id) {
  co_await seconds(6);
  set_go(id, 0);
}

View* menu::button(int id) const {
  switch (id) {
    case 1: return btn1;
    case 2: return btn4;
    case 3: return btn2;
    case 4: return btn3;
    default: return nullptr;
  }
}

void menu::set_go(int id, int value) {
  View* b = button(id);
  if (!b) return;
  // The animator is created on first use, so the layout need not supply one.
  if (!b->animator) b->animator.emplace();
  b->animator->set_integer("go", value);
}

void menu::leave(const char* event, const char* scene_name, bool remove_load) {
  set_active(loading, true);
  services().analytics->event(event);
  if (remove_load) StartCoroutine(RemoveLoad());
  open_scene(scene_name);
}

void menu::Govocabulary() { leave("GoMyVocabulary", "myvocabulary", false); }
void menu::GoWindowtotheWorld() { leave("GoWindowToTheWorld", "windowtotheworld", false); }
void menu::GotoRA() { leave("GoAR", "AR-menu", false); }
void menu::GotoCheckpoints() { leave("GoCheckPoints", "checkpoints", true); }
void menu::GotoSettings() { leave("GoSettings", "settings", true); }

Step menu::RemoveLoad() {
  co_await seconds(2);
  set_active(loading, false);
}

}  // namespace quillo
