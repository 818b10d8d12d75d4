#pragma once
// The checkpoint screen: four buttons that open the practice platform's checkpoint pages in the
// browser, and the student's personal checkpoint links fetched from the school server.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/component.h"
#include "state/DataModel.h"

namespace quillo {

class checkpoint : public Component {
 public:
  View* btn1 = nullptr;
  View* btn2 = nullptr;
  View* btn3 = nullptr;
  View* btn4 = nullptr;
  View* PhotGRP = nullptr;       // phone picture group
  View* PhotGRP_IPAD = nullptr;  // tablet picture group
  View* loading = nullptr;
  std::optional<nlohmann::json> MyArray;  // the last links answer
  Text link1_m, link2_m, link3_m, link4_m;  // sign-in by enrolment number
  Text link1_e, link2_e, link3_e, link4_e;  // sign-in by e-mail
  std::string url;  // the links endpoint; the school server's when the layout leaves it empty

  void Awake() override;
  void Start() override;
  Step getLinks(std::string url);
  void GetData(std::string url);
  void GotoCheckpoints1();
  void GotoCheckpoints2();
  void GotoCheckpoints3();
  void GotoCheckpoints4();
  Step RemoveLoad();
  void gotoMenu();

 private:
  void open_page(const char* path);
};

}  // namespace quillo
