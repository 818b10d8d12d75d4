#pragma once
// What the main menu says besides its four area tiles: the child's first name in the greeting,
// how far the child has come in each area, and the owl waiting. Read from the user record in the
// app state and from the user's progress notes; nothing here changes either.

#include <string>

#include "platform/scene/component.h"
#include "state/progress_notes.h"

namespace quillo {

struct DataModel;

// The area figures the menu tiles show.
struct MenuProgress {
  int stamps = 0, stamps_total = 4;       // Window to the World
  int own_words = 0, categories = 0;      // My Vocabulary
  int ar_done = 0, ar_total = 2;          // AR activities
  int checkpoints = 0;                    // checkpoint pages opened
};
MenuProgress menu_progress_of(const DataModel& m, const ProgressNotes& notes,
                              const std::function<void(const std::string&)>& log);

// The first name to greet: the first word of a typed name or of an e-mail address's local part,
// capitalised; empty for an enrolment number or nothing usable.
std::string first_name_of(const std::string& user_id);

class menu_progress : public Component {
 public:
  View* greeting = nullptr;     // Portuguese line
  View* greeting_en = nullptr;  // English line
  View* mascot = nullptr;
  View* vocabulary = nullptr;   // one label a tile
  View* world = nullptr;
  View* ar = nullptr;
  View* checkpoints = nullptr;
  void Start() override;
};

}  // namespace quillo
