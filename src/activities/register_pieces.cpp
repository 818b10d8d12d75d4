/*
 * Gives names to the interactive pieces, the lesson's drag and drop parts and the chess board, so
 * that a scene document can set their fields and call their methods. Pointers go through ref() and
 * component(), settings through value() and callable methods through op(). A member left out of
 * its chain cannot be reached by name through this table, even when it is public.
 */
#include "activities/CriaImagens.h"
#include "activities/ManageDragAndDrop.h"
#include "activities/pieces.h"
#include "window_world/windowtotheworld.h"
#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"

namespace quillo {

void register_pieces(Registry& r) {
  r.add<Kessa_Moves>("Kessa_Moves")
      .ref("Ball", &Kessa_Moves::Ball)
      .ref("Kessa", &Kessa_Moves::Kessa)
      .value("reach", &Kessa_Moves::reach)
      .op("KickBall", &Kessa_Moves::KickBall);
  // Only the two views are bound; col, anim and rb are public too but have no document name.
  r.add<Colisoes>("Colisoes").ref("Ball", &Colisoes::Ball).ref("Kessa", &Colisoes::Kessa);
  // NewSeries() is static, so its address is not a member function pointer like the other
  // operations. StartNewSeries() is the member that forwards to it, under the document name
  // NewSeries.
  r.add<Click_item>("Click_item").ref("grp_final", &Click_item::grp_final).op("NewSeries", &Click_item::StartNewSeries);
  r.add<CkickManager>("CkickManager");
  r.add<DragAndDropScript>("DragAndDropScript");
  // The bound operations are the ones without arguments; BeginDragAt, DragAt and EndDragAt take a
  // point and are left to C++ callers.
  r.add<UIElement>("UIElement")
      .ref("behaviour", &UIElement::behaviour)
      .ref("model", &UIElement::model)
      .ref("rect", &UIElement::rect)
      .value("distanceMax", &UIElement::distanceMax)
      .op("OnBeginDrag", &UIElement::OnBeginDrag)
      .op("OnDrag", &UIElement::OnDrag)
      .op("OnEndDrag", &UIElement::OnEndDrag);
  // The lesson's pieces: they reach the lesson, the lesson never reaches them.
  r.add<CriaImagens>("CriaImagens")
      .ref("imgGrp", &CriaImagens::imgGrp)
      .ref("GRP_Array", &CriaImagens::GRP_Array)
      .ref("mask_foto", &CriaImagens::mask_foto)
      .ref("filtro", &CriaImagens::filtro)
      .ref("selos", &CriaImagens::selos)
      .ref("jaGanhei", &CriaImagens::jaGanhei)
      .ref("Activity", &CriaImagens::Activity)
      .ref("placar", &CriaImagens::placar)
      .component("ww", &CriaImagens::ww, "windowtotheworld")
      .component("Functions", &CriaImagens::Functions, "FunctionsClass")
      .value("scale", &CriaImagens::scale);
  r.add<ManageDragAndDrop>("ManageDragAndDrop")
      .component("ww", &ManageDragAndDrop::ww, "windowtotheworld")
      .op("BeginDrag", &ManageDragAndDrop::BeginDrag)
      .op("Drag", &ManageDragAndDrop::Drag)
      .op("Drop", &ManageDragAndDrop::Drop);
  // The digit in a name is the Piece value, so white3 is the Knight template and black5 the Pawn.
  r.add<ChessUiEngine>("ChessUiEngine")
      .ref("bounds", &ChessUiEngine::bounds)
      .ref("white0", &ChessUiEngine::white0).ref("white1", &ChessUiEngine::white1).ref("white2", &ChessUiEngine::white2)
      .ref("white3", &ChessUiEngine::white3).ref("white4", &ChessUiEngine::white4).ref("white5", &ChessUiEngine::white5)
      .ref("black0", &ChessUiEngine::black0).ref("black1", &ChessUiEngine::black1).ref("black2", &ChessUiEngine::black2)
      .ref("black3", &ChessUiEngine::black3).ref("black4", &ChessUiEngine::black4).ref("black5", &ChessUiEngine::black5)
      .op("SetupPieces", &ChessUiEngine::SetupPieces);
  // PlaceBrightSquare takes a cell number; IsValidCell accepts 0 to 63.
  r.add<Main>("Main")
      .component("uiEngine", &Main::uiEngine, "ChessUiEngine")
      .ref("cell", &Main::cell)
      .ref("brightSquare", &Main::brightSquare)
      .op("PlaceBrightSquare", &Main::PlaceBrightSquare);
}

}  // namespace quillo
