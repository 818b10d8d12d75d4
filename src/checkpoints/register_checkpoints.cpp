/*
 * Ties string names to the checkpoint component's view pointers, its url and its operations, in
 * one chained registration.
 */
#include "checkpoints/checkpoint.h"
#include "platform/scene/registry.h"

namespace quillo {

// The strings are separate from the C++ names, so renaming a member leaves them unchanged. The
// link texts, MyArray and the private open_page() get no name here.
void register_checkpoints(Registry& r) {
  r.add<checkpoint>("checkpoint")
      .ref("btn1", &checkpoint::btn1)
      .ref("btn2", &checkpoint::btn2)
      .ref("btn3", &checkpoint::btn3)
      .ref("btn4", &checkpoint::btn4)
      .ref("PhotGRP", &checkpoint::PhotGRP)
      .ref("PhotGRP_IPAD", &checkpoint::PhotGRP_IPAD)
      .ref("loading", &checkpoint::loading)
      .value("url", &checkpoint::url)
      .op("getLinks", &checkpoint::getLinks)
      .op("GetData", &checkpoint::GetData)
      .op("GotoCheckpoints1", &checkpoint::GotoCheckpoints1)
      .op("GotoCheckpoints2", &checkpoint::GotoCheckpoints2)
      .op("GotoCheckpoints3", &checkpoint::GotoCheckpoints3)
      .op("GotoCheckpoints4", &checkpoint::GotoCheckpoints4)
      .op("RemoveLoad", &checkpoint::RemoveLoad)
      .op("gotoMenu", &checkpoint::gotoMenu);
}

}  // namespace quillo
