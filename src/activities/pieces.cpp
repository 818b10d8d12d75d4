#include "activities/pieces.h"

#include <charconv>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "state/DataModel.h"

namespace quillo {

namespace {
std::string number_text(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

World* world_of(const Component& c) { return c.scene().world_if_any(); }

// A press on an object: its gravity goes off, and where it sits on the screen (with its depth)
// and the finger's offset from it are kept.
void grab(WorldObject& o, const World& w, Vec2 at, Vec3& dist, float& posX, float& posY) {
  o.set_gravity(false);
  dist = w.camera.world_to_screen(o.position());
  posX = at.x - dist.x;
  posY = at.y - dist.y;
}
}  // namespace

WorldObject* world_object(const Component& c, const View* host) {
  World* w = world_of(c);
  return w && host ? w->object_of(host) : nullptr;
}

// ---- Kessa_Moves

void Kessa_Moves::Start() {
  anim = Ball && Ball->animator ? &*Ball->animator : nullptr;
  if (!anim) log("Kessa_Moves: the ball has no animation");
  WorldObject* k = world_object(*this, Kessa);
  WorldObject* b = world_object(*this, Ball);
  if (k && b) {
    kessa_home_ = k->position();
    ball_home_ = b->position();
    homes_ = true;
  }
}

void Kessa_Moves::KickBall() {
  log("CHUTA!!!!!!!!!!!!!!!");
  if (anim) anim->set_integer("chuta", 1);
  // The character's own part of the kick: its "chuta" animation, and a step into the ball.
  if (Kessa && Kessa->animator) Kessa->animator->set_trigger("chuta");
  WorldObject* k = world_object(*this, Kessa);
  if (k && homes_) {
    Vec3 to = w3::sub(ball_home_, kessa_home_);
    to.y = 0;
    k->set_position(w3::add(kessa_home_, w3::mul(w3::normalize(to), reach)));
  }
  StartCoroutine(ResetKick());
}

Step Kessa_Moves::ResetKick() {
  co_await seconds(0.5);
  if (anim) anim->set_integer("chuta", 0);
  if (!homes_) co_return;
  if (WorldObject* k = world_object(*this, Kessa)) k->set_position(kessa_home_);
  // A ball kicked away comes back to its spot for the next kick.
  WorldObject* b = world_object(*this, Ball);
  if (b && w3::length(w3::sub(b->position(), ball_home_)) > 1) b->set_position(ball_home_);
}

// ---- Colisoes

void Colisoes::Start() {
  col = world_object(*this, view());
  anim = view() && view()->animator ? &*view()->animator : nullptr;
  rb = world_object(*this, Ball);
  if (!rb || !rb->has_body()) log("Colisoes: the ball has no physics body");
}

void Colisoes::OnCollisionEnter(WorldObject&) {
  log("Colisões!");
  if (rb) rb->accelerate({0, 0, -kPush}, World::kStep);
}

// ---- Click_item

void Click_item::OnPointerDown(Vec2 at) {
  WorldObject* o = world_object(*this, view());
  World* w = world_of(*this);
  if (!o || !w) return;
  grab(*o, *w, at, dist, posX, posY);
  log("==>" + number_text(posX));
  o->set_visible(false);
  auto& clicks = DataModel::instance().clicks;
  clicks += 1;
  log("Click = " + std::to_string(clicks));
  if (clicks == kFinal) {
    log("FIM!");
    set_active(grp_final, true);
  }
}

void Click_item::NewSeries() { DataModel::instance().clicks = 0; }

// ---- CkickManager

void CkickManager::OnPointerDown(Vec2) { log(std::string(kPrefix) + (view() ? view()->name : std::string())); }

// ---- DragAndDropScript

void DragAndDropScript::OnPointerDown(Vec2 at) {
  WorldObject* o = world_object(*this, view());
  World* w = world_of(*this);
  if (!o || !w) return;
  grab(*o, *w, at, dist, posX, posY);
}

void DragAndDropScript::OnPointerDrag(Vec2 at) {
  WorldObject* o = world_object(*this, view());
  World* w = world_of(*this);
  if (!o || !w) return;
  o->set_position(w->camera.screen_to_world({at.x - posX, at.y - posY, dist.z}));
}

void DragAndDropScript::OnPointerUp(Vec2) {
  if (WorldObject* o = world_object(*this, view())) o->set_gravity(true);
}

// ---- UIElement

void UIElement::Start() {
  if (!rect) rect = view();
  if (!image && rect && rect->image) image = &*rect->image;
  setup = false;
  set_active(model, false);
}

Vec2 UIElement::pointer() const {
  // The event's own pointer when the drag events call; else where the pointer last was.
  if (const ViewEvent* e = event()) return e->at;
  World* w = world_of(*this);
  return w ? w->pointer() : Vec2{};
}

// From where the finger went down, so the icon follows it from the first move.
void UIElement::OnBeginDrag() {
  const ViewEvent* e = event();
  BeginDragAt(e ? e->press_at : pointer());
}
void UIElement::OnDrag() { DragAt(pointer()); }
void UIElement::OnEndDrag() { EndDragAt(pointer()); }

float UIElement::distance() const {
  if (!rect) return 0;
  const Vec2 d = rect->position - initialPos;
  return std::hypot(d.x, d.y);
}

void UIElement::catch_pointer(bool on) {
  if (!rect) return;
  if (!on) {
    was_interactable_ = rect->button ? rect->button->interactable : true;
    was_blocking_ = rect->blocks_input;
  }
  if (rect->button) rect->button->interactable = on ? was_interactable_ : false;
  rect->blocks_input = on ? was_blocking_ : false;
}

void UIElement::set_alpha(uint8_t a) {
  if (image) image->color = Color{255, 255, 255, a};
}

void UIElement::BeginDragAt(Vec2 at) {
  dragging_ = false;
  View* canvas = rect;
  while (canvas && !canvas->canvas) canvas = canvas->parent();
  if (!rect || !canvas) return;
  dragging_ = true;
  m_DraggingPlane = canvas->screen_bounds();
  initialPos = rect->position;
  // The icon keeps where the finger holds it: a pivot away from the finger would make the first
  // move a jump past distanceMax, placing the model before the child has dragged at all.
  grab_ = at - rect->screen_position();
  catch_pointer(false);
}

void UIElement::DragAt(Vec2 at) {
  if (!dragging_ || !rect) return;
  WorldObject* m = world_object(*this, model);
  // The canvas is drawn over the screen: the point on its plane is the pointer itself.
  globalMousePos = {at.x, at.y, 0};
  rect->set_screen_position(at - grab_);
  const float d = distance();
  if (d > distanceMax) {
    if (!setup) {
      setup = true;
      set_alpha(0);
      set_active(model, true);
    }
    // As seen by the main camera: the point under the finger on the model's own level.
    World* w = world_of(*this);
    if (w && m) {
      w->camera.screen = engine().screen_size();
      const Ray r = w->camera.screen_ray(at);
      const float y = m->position().y;
      if (std::fabs(r.direction.y) > 1e-6f) {
        const float t = (y - r.origin.y) / r.direction.y;
        if (t > 0) m->set_position(r.at(t));
      }
    }
  } else if (setup) {
    setup = false;
    set_alpha(255);
    set_active(model, false);
  }
}

void UIElement::EndDragAt(Vec2) {
  if (!dragging_ || !rect) return;
  dragging_ = false;
  if (distance() <= distanceMax) {
    set_alpha(255);
    catch_pointer(true);
    set_active(model, false);
    setup = false;
    rect->position = initialPos;
  }
}

// ---- ChessUiEngine

int ChessUiEngine::CellAt(Vec3 hit) {
  const float px = hit.x - 16, pz = hit.z + 16;
  // Row and column each in 0-7: outside the square nothing wraps into the next row or clamps.
  if (!(-px >= 0 && -px < 32 && pz >= 0 && pz < 32)) return -1;
  const int r = static_cast<int>(std::trunc(-px)) / 4;
  const int c = static_cast<int>(std::trunc(pz)) / 4;
  return 8 * r + c;
}

int ChessUiEngine::RaycastCell(const Ray& ray) const {
  World* w = world_of(*this);
  if (!w) return -1;
  auto hit = w->raycast(ray, kRayLength);
  if (!hit) return -1;
  return CellAt(hit->point);
}

Vec3 ChessUiEngine::ToWorldPoint(int cell) {
  const int r = cell / 8, c = cell % 8;
  return {14.f - 4.f * static_cast<float>(r), 1.f, 4.f * static_cast<float>(c) - 14.f};
}

std::string ChessUiEngine::GetCellString(int cell) {
  const int r = cell / 8, c = cell % 8;
  return std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
}

void ChessUiEngine::place(View* templ, int cell) {
  World* w = world_of(*this);
  WorldObject* t = w && templ ? w->object_of(templ) : nullptr;
  if (!t) return;
  WorldObject& o = w->copy(*t, t->name() + "_" + std::to_string(cell));
  const Vec3 p = ToWorldPoint(cell);
  o.set_position({p.x, t->position().y, p.z});
}

View* ChessUiEngine::white(int kind) const {
  const std::array<View*, 6> t{white0, white1, white2, white3, white4, white5};
  return kind >= 0 && kind < 6 ? t[static_cast<size_t>(kind)] : nullptr;
}

View* ChessUiEngine::black(int kind) const {
  const std::array<View*, 6> t{black0, black1, black2, black3, black4, black5};
  return kind >= 0 && kind < 6 ? t[static_cast<size_t>(kind)] : nullptr;
}

void ChessUiEngine::SetupPieces() {
  for (int i = 0; i < 8; ++i) {
    const int k = setup[static_cast<size_t>(i)];
    place(white(k), i);
    place(black(k), 56 + i);
  }
  for (int i = 8; i < 16; ++i) place(white(Pawn), i);
  for (int i = 48; i < 56; ++i) place(black(Pawn), i);
}

// ---- Main

void Main::Start() {
  if (uiEngine) uiEngine->SetupPieces();
}

void Main::FixedUpdate(float) {
  World* w = world_of(*this);
  if (!w || !uiEngine) return;
  w->camera.screen = engine().screen_size();
  const int c = uiEngine->RaycastCell(w->camera.screen_ray(w->pointer()));
  if (!IsValidCell(c)) return;
  set_text(cell, ChessUiEngine::GetCellString(c));
  PlaceBrightSquare(c);
}

void Main::PlaceBrightSquare(int c) {
  if (WorldObject* o = world_object(*this, brightSquare)) o->set_position(ChessUiEngine::ToWorldPoint(c));
}

}  // namespace quillo
