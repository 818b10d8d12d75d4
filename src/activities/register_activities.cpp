/*
 * Ties the names used in scene documents to the C++ types, fields and methods of the AR and photo
 * screens. Each add() chain covers one type: ref() and component() name pointers to be filled,
 * value() names plain settings, and op() names methods that can be called by name. The function
 * only fills the Registry it is given, so it has to run before a scene that uses these names is
 * opened.
 */
#include "activities/ARTracker.h"
#include "activities/Ar2_script.h"
#include "activities/Photo_scene.h"
#include "activities/RA.h"
#include "activities/RA_menu.h"
#include "activities/phoneCamera.h"
#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"

namespace quillo {

// The compiler checks the member pointers but not the strings beside them. Renaming a field in C++
// leaves its document name unchanged, and a misspelt string still builds.
void register_activities(Registry& r) {
  r.add<RA_menu>("RA_menu")
      .ref("loading", &RA_menu::loading)
      .ref("info", &RA_menu::info)
      .op("Click_RA1", &RA_menu::Click_RA1)
      .op("Click_RA2", &RA_menu::Click_RA2)
      .op("Click_Snapshot", &RA_menu::Click_Snapshot)
      .op("GotoMenu", &RA_menu::GotoMenu)
      .op("CloseInfo", &RA_menu::CloseInfo)
      .op("OpenInfo", &RA_menu::OpenInfo);
  // Functions points to another component rather than to a view, so the expected type name goes
  // with it. Ar2_script and Photo_scene do the same.
  r.add<RA>("RA")
      .ref("loading", &RA::loading)
      .ref("info_grp", &RA::info_grp)
      .ref("intro3D", &RA::intro3D)
      .ref("TELAS", &RA::TELAS)
      .ref("next_btn", &RA::next_btn)
      .ref("imageTarget", &RA::imageTarget)
      .ref("ArCamera", &RA::ArCamera)
      .component("Functions", &RA::Functions, "FunctionsClass")
      .op("clickClose", &RA::clickClose)
      .op("TrocaTela", &RA::TrocaTela)
      .op("GotoMenu", &RA::GotoMenu)
      .op("Click_RA_menu", &RA::Click_RA_menu);
  r.add<Ar2_script>("Ar2_script")
      .ref("turorial_grp", &Ar2_script::turorial_grp)
      .ref("mao_grp", &Ar2_script::mao_grp)
      .ref("ImageTarget", &Ar2_script::ImageTarget)
      .ref("ARcamera", &Ar2_script::ARcamera)
      .ref("loading", &Ar2_script::loading)
      .ref("Game", &Ar2_script::Game)
      .component("Functions", &Ar2_script::Functions, "FunctionsClass")
      .op("click_close", &Ar2_script::click_close)
      .op("GotoMenu", &Ar2_script::GotoMenu)
      .op("GotoARMenu", &Ar2_script::GotoARMenu);
  r.add<AR2Behaviour>("AR2Behaviour")
      .ref("canvasTutorial", &AR2Behaviour::canvasTutorial)
      .ref("game", &AR2Behaviour::game)
      .op("CloseTutorial", &AR2Behaviour::CloseTutorial);
  r.add<Photo_scene>("Photo_scene")
      .ref("loading", &Photo_scene::loading)
      .ref("telas_grp", &Photo_scene::telas_grp)
      .ref("title", &Photo_scene::title)
      .component("Functions", &Photo_scene::Functions, "FunctionsClass")
      .value("album", &Photo_scene::album)
      .op("ClickNEXT", &Photo_scene::ClickNEXT)
      .op("TakeAShot", &Photo_scene::TakeAShot)
      .op("main_menu", &Photo_scene::main_menu)
      .op("back_menu", &Photo_scene::back_menu);
  // phoneCamera is named here before the line that adds it, and it names AspectRatioFitter in
  // turn. The type name given to component() must match the string in that type's own add().
  r.add<ARTracker>("ARTracker")
      .component("camera", &ARTracker::camera, "phoneCamera")
      .ref("content", &ARTracker::content)
      .ref("searching", &ARTracker::searching)
      .value("target", &ARTracker::target)
      .value("target_width", &ARTracker::target_width)
      .value("turn", &ARTracker::turn)
      .value("grace", &ARTracker::grace);
  r.add<AspectRatioFitter>("AspectRatioFitter").value("aspectRatio", &AspectRatioFitter::aspectRatio);
  r.add<phoneCamera>("phoneCamera")
      .ref("background", &phoneCamera::background)
      .component("fit", &phoneCamera::fit, "AspectRatioFitter")
      .ref("noCamera", &phoneCamera::noCamera);
}

}  // namespace quillo
