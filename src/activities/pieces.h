#pragma once
// The small interactive pieces on the AR screens' 3D objects.

#include <array>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/view.h"
#include "platform/world/world.h"

namespace quillo {

class Registry;
void register_pieces(Registry& r);

// The world object a view hosts, or nullptr (a layout may leave a reference out).
WorldObject* world_object(const Component& c, const View* host);

class Kessa_Moves : public Component {
 public:
  View* Ball = nullptr;
  View* Kessa = nullptr;
  AnimatorFacet* anim = nullptr;
  // How far the character steps towards the ball's spot in a kick, in world units: far enough to
  // touch a ball resting there, so Colisoes sends it away.
  float reach = 1;

  void Start() override;
  void KickBall();

 private:
  Step ResetKick();
  Vec3 kessa_home_, ball_home_;
  bool homes_ = false;
};

class Colisoes : public Component, public WorldListener {
 public:
  static constexpr float kPush = 50000.f;  // units per second squared, along -z
  View* Ball = nullptr;
  View* Kessa = nullptr;
  WorldObject* col = nullptr;
  AnimatorFacet* anim = nullptr;
  WorldObject* rb = nullptr;

  void Start() override;
  void OnCollisionEnter(WorldObject& other) override;
};

class Click_item : public Component, public WorldListener {
 public:
  static constexpr int kFinal = 5;
  View* grp_final = nullptr;
  Vec3 dist;
  float posX = 0, posY = 0;

  void OnPointerDown(Vec2 at) override;
  // A new series of collecting: the AR screen calls this when it opens (or its document's
  // "start" calls the operation "NewSeries" of one of its stars).
  static void NewSeries();
  void StartNewSeries() { NewSeries(); }
};

class CkickManager : public Component, public WorldListener {
 public:
  static constexpr const char* kPrefix = "Clicou: ";
  void OnPointerDown(Vec2 at) override;
};

class DragAndDropScript : public Component, public WorldListener {
 public:
  Vec3 dist;
  float posX = 0, posY = 0;

  void OnPointerDown(Vec2 at) override;
  void OnPointerDrag(Vec2 at) override;
  void OnPointerUp(Vec2 at) override;
};

class UIElement : public Component {
 public:
  View* behaviour = nullptr;
  View* model = nullptr;
  View* rect = nullptr;
  ImageFacet* image = nullptr;
  Rect m_DraggingPlane;
  Vec2 initialPos;
  Vec3 globalMousePos;
  float distanceMax = 10;
  bool setup = false;

  void Start() override;
  // Bound to the icon's "begin_drag", "drag" and "end_drag" events.
  void OnBeginDrag();
  void OnDrag();
  void OnEndDrag();
  void BeginDragAt(Vec2 at);
  void DragAt(Vec2 at);
  void EndDragAt(Vec2 at);
  bool dragging() const { return dragging_; }

 private:
  float distance() const;
  void catch_pointer(bool on);
  void set_alpha(uint8_t a);
  Vec2 pointer() const;
  bool dragging_ = false;
  Vec2 grab_;  // the finger's offset from the icon's pivot when the drag began
  bool was_interactable_ = true;
  bool was_blocking_ = false;
};

class ChessUiEngine : public Component {
 public:
  enum Piece { King = 0, Queen = 1, Rook = 2, Knight = 3, Bishop = 4, Pawn = 5 };
  static constexpr float kRayLength = 100.f;
  std::array<int, 8> setup{Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};
  View* bounds = nullptr;
  // Piece templates by kind; the document names them "white0".."white5", "black0".."black5".
  View *white0 = nullptr, *white1 = nullptr, *white2 = nullptr, *white3 = nullptr, *white4 = nullptr, *white5 = nullptr;
  View *black0 = nullptr, *black1 = nullptr, *black2 = nullptr, *black3 = nullptr, *black4 = nullptr, *black5 = nullptr;
  View* white(int kind) const;
  View* black(int kind) const;

  int RaycastCell(const Ray& ray) const;
  void SetupPieces();
  static Vec3 ToWorldPoint(int cell);
  static std::string GetCellString(int cell);
  // Hits that lie outside the board's 32 x 32 square give no cell.
  static int CellAt(Vec3 hit);

 private:
  void place(View* templ, int cell);
};

class Main : public Component, public WorldListener {
 public:
  ChessUiEngine* uiEngine = nullptr;
  View* cell = nullptr;
  View* brightSquare = nullptr;

  void Start() override;
  void FixedUpdate(float step) override;
  void PlaceBrightSquare(int c);
  static bool IsValidCell(int c) { return c >= 0 && c <= 63; }
};

}  // namespace quillo
