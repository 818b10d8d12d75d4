#include "accounts/selectusers.h"

#include <cctype>
#include <iterator>

#include "platform/hash/fnv1a.h"
#include "platform/scene/scene.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/FunctionsClass.h"

namespace quillo {

namespace {
constexpr size_t kCaptionChars = 25;
constexpr int kUsersPerPage = 6;
}  // namespace

float selectusers::content_height(int n) { return 2048.f * static_cast<float>(n / kUsersPerPage) + 1024.f + 200.f; }

std::string selectusers::caption_for(const std::string& name) {
  if (text::length(name) > kCaptionChars) return text::first(name, kCaptionChars) + "...";
  return name;
}

void selectusers::Start() {
  BuildList();
  TellKeptAside();
}

void selectusers::TellKeptAside() {
  DataModel& m = DataModel::instance();
  if (m.kept_aside.empty() || !Functions) return;
  // Told once: the notice names every record set aside since it was last shown.
  Functions->ShowMsg(FunctionsClass::kept_aside_notice(m.kept_aside));
  m.kept_aside.clear();
}

// A colour and an initial per student, so a child finds their card before reading it. The colour
// follows the name, so a student keeps it whatever the order of the list.
void selectusers::dress_card(View& card, const std::string& name) {
  static const uint32_t kColours[] = {0x1A73B8, 0xA8520C, 0x6B3FD1, 0x1E7D46, 0xB3261E, 0x1F3A93};
  const uint32_t h = hash::fnv1a32(name);
  if (View* avatar = card.find("avatar"); avatar && avatar->image)
    avatar->image->color = Color::hex(kColours[h % std::size(kColours)]);
  if (View* initial = card.find("inicial"); initial && initial->text) {
    std::string first = text::first(name, 1);
    if (first.size() == 1) first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
    initial->text->text = first;
  }
}

void selectusers::BuildList() {
  const DataModel& m = DataModel::instance();
  array_tamanho = 0;
  for (size_t k = 0; k < m.users.size(); ++k) {
    if (!m.users[k]) continue;
    const size_t length = text::length(*m.users[k]);
    log(std::to_string(k) + ") Item = " + std::to_string(length));
    if (length >= 1) ++array_tamanho;
  }
  log("Temos: " + std::to_string(array_tamanho));
  set_active(vazio, array_tamanho == 0);

  if (View* content = UserList ? UserList->child(0) : nullptr) {
    content->size.y = content_height(array_tamanho);
    if (UserList->scroll) UserList->scroll->normalized.y = 1;
  } else {
    log("<quillo>selectusers: UserList has no content area");
  }

  log("<quillo> Entrando no for...");
  if (!Modelo_user || !Modelo_user->prototype) {
    log("<quillo>selectusers: no Modelo_user template, no user buttons made");
    return;
  }
  View* btns = find_view("btns");
  if (!btns) log("<quillo>selectusers: no \"btns\" container; the buttons stay on the canvas");
  const std::string suffix = services().settings->get(setting::email_domain_suffix);
  const Vec2 at{static_cast<float>(screen_width() / 2 + 20), static_cast<float>(screen_height() / 4)};

  // Slots 0 to n-1: the listing fills the user list from slot 0 without gaps.
  for (int i = 0; i < array_tamanho; ++i) {
    View* b = scene().instantiate(*Modelo_user, at, 0);
    users[static_cast<size_t>(i)] = b;
    if (!b) continue;
    if (btns) scene().set_parent(*b, *btns, true);
    b->name = "user" + std::to_string(i);
    log("<quillo> Passando item " + std::to_string(i));

    const Text& entry = m.users[static_cast<size_t>(i)];
    if (!entry) continue;
    // Only a trailing suffix is the school's domain (the e-mail sign-in appends it there);
    // cutting it from the middle of another address would show a wrong name.
    if (!suffix.empty() && text::ends_with(*entry, suffix)) {
      me = text::drop_last(*entry, text::length(suffix));
      log("EMAIL FICOU: " + me);
    } else {
      me = *entry;
    }
    if (View* caption = b->child(0); caption && caption->text) {
      caption->text->text = caption_for(me);
    } else {
      log("<quillo>selectusers: the user button has no caption text in its first child");
    }
    dress_card(*b, me);
    b->scale = {1, 1, 1};
    if (!b->button) b->button = ButtonFacet{};
    on_tap(b, [this, i] { chamaUser(i); });
  }
}

void selectusers::chamaUser(int i) {
  DataModel& m = DataModel::instance();
  if (i < 0 || i >= kMaxUsers) {
    log("<quillo>chamaUser: no user slot " + std::to_string(i));
    return;
  }
  const std::string entry = shown(m.users[static_cast<size_t>(i)]);
  log("cliquei no user >" + entry);
  const Text matricula_before = m.matricula, email_before = m.email;
  // The record read must be the tapped user's: the id rule prefers a valid enrolment number, so
  // one left over from an earlier user would win over the tapped entry.
  const bool enrolment_id = !text::contains(entry, "@") && text::length(entry) > 1 && entry != "NULL";
  if (enrolment_id) {
    m.matricula = entry;
  } else {
    m.email = entry;
    m.matricula = std::string();
  }
  log("USER SALVO: " + shown(m.email) + " || " + shown(m.matricula));
  if (!Functions) {
    log("<quillo>chamaUser: no record service on this screen, nothing read");
  } else {
    Functions->Load();
    if (Functions->last_load == FunctionsClass::LoadOutcome::set_aside) {
      // The student's record could not be read: say so here, instead of a menu with nobody's data.
      m.matricula = matricula_before;
      m.email = email_before;
      set_active(users[static_cast<size_t>(i)], false);
      TellKeptAside();
      return;
    }
  }
  open_scene("menu");
}

void selectusers::GotoLogin() {
  set_active(loading, true);
  open_scene("login");
}

void selectusers::GotoMenu() {
  set_active(loading, true);
  open_scene("menu");
}

}  // namespace quillo
