/*
 * Fetches the student's checkpoint links from the school server and opens checkpoint pages in the
 * browser. Awake() settles the address, then Start() launches getLinks(), which posts the e-mail,
 * waits for the answer and fills the link fields from its first element; GetData() runs the same
 * fetch against another address. The four Goto operations don't use those links: they go through
 * open_page(), which joins the platform address to a fixed path. The loading view is shared by the
 * fetch, the page buttons and gotoMenu().
 */
#include "checkpoints/checkpoint.h"

#include "platform/browser/browser.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/json/answer.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/progress_notes.h"
#include "state/record_files.h"

namespace quillo {

namespace {
constexpr const char* kLinksPath = "/telvo_app/quillo/get_links.php";

std::string setting_of(const Services& s, const char* key) { return s.settings->get(key); }

// Inserted text is not searched again, because the scan resumes after the match: "a@VAR@b@VAR@"
// with "7" gives "a7b7". `what` must not be empty, since find() would then match at the same place
// forever.
std::string replace_all(const std::string& s, const std::string& what, const std::string& with) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t k = s.find(what, at);
    if (k == std::string::npos) break;
    out += s.substr(at, k - at) + with;
    at = k + what.size();
  }
  return out + s.substr(at);
}
}  // namespace

// Start() passes url on to the fetch, so the default has to be in place before it runs.
void checkpoint::Awake() {
  if (url.empty()) url = setting_of(services(), setting::school_server_host) + kLinksPath;
}

void checkpoint::Start() {
  StartCoroutine(getLinks(url));

  const DataModel& m = DataModel::instance();
  const std::string platform = setting_of(services(), setting::platform_address);
  const std::string activity = "&activity=/activity/checkpoint-1-14/";
  log("1>>" + platform + "/wp-json/app/auth?matricula=" + shown(m.matricula) + activity);
  log("2>>" + platform + "/wp-json/app/auth?email=" + shown(m.email) + activity);

  if (engine().is_tablet()) {
    set_active(PhotGRP_IPAD, true);
    set_active(PhotGRP, false);
    // A button the layout leaves unbound stays null and is skipped.
    for (View* b : {btn1, btn2, btn3, btn4})
      if (b) b->scale = {0.69f, 0.69f, 0.69f};
  }
}

// The address is taken by value so that the coroutine keeps its own copy across the wait for the
// server; a reference could outlive the caller's string.
Step checkpoint::getLinks(std::string address) {
  const DataModel& m = DataModel::instance();
  log("Entrei no checkAccount...");
  Form form;
  form.emplace_back("myform_hash", setting_of(services(), setting::form_hash));
  log("MEU EMAIL -->" + shown(m.email));
  form.emplace_back("Email", shown(m.email));
  auto req = co_await request(services().http->post_form(address, form));
  const HttpResult& r = req->result();
  if (!r.ok) {
    log("WWW Error: " + r.error);
    co_return;
  }
  log("WWW Ok!: " + r.text);

  std::string why;
  nlohmann::json answer = parse_answer(r.text, why);
  if (answer.is_discarded() || !answer.is_array()) {
    log("<quillo>Links answer is not a JSON array; the links stay as they were");
    co_return;
  }
  // Stored before element 0 is checked, so MyArray is replaced even by an answer that leaves the
  // links alone.
  MyArray = answer;
  if (answer.empty() || !answer[0].is_object()) {
    log("<quillo>Links answer has no object in element 0; the links stay as they were");
    co_return;
  }
  const nlohmann::json& row = answer[0];
  // A missing key leaves the link as it was without a log line, while a value of another type is
  // logged. `row` points into the local `answer`, which outlives these calls.
  auto fill = [&](Text& link, const std::string& key, const Text& value) {
    const auto it = row.find(key);
    if (it == row.end()) return;
    if (!it->is_string()) {
      log("<quillo>Link \"" + key + "\" is not a text; it stays absent");
      return;
    }
    link = replace_all(it->get<std::string>(), "@VAR@", shown(value));
  };
  Text* by_matricula[] = {&link1_m, &link2_m, &link3_m, &link4_m};
  Text* by_email[] = {&link1_e, &link2_e, &link3_e, &link4_e};
  for (int n = 0; n < 4; ++n) {
    // For n = 0 the keys are "quillo6-link1-matricula" for link1_m and "quillo6-link1-email" for
    // link1_e.
    const std::string k = "quillo6-link" + std::to_string(n + 1);
    fill(*by_matricula[n], k + "-matricula", m.matricula);
    fill(*by_email[n], k + "-email", m.email);
  }
  log("<quillo> Peguei os links");
  set_active(loading, false);
}

void checkpoint::GetData(std::string address) { StartCoroutine(getLinks(std::move(address))); }

// `path` is both the end of the address and the name the progress note is kept under, so changing
// a path also changes what the notes record.
void checkpoint::open_page(const char* path) {
  set_active(loading, true);
  StartCoroutine(RemoveLoad());
  const std::string page = setting_of(services(), setting::platform_address) + path;
  services().browser->open_url(page);
  // For the menu's progress: which checkpoint pages this student has opened.
  note_checkpoint_opened(*services().files, user_id(DataModel::instance()), path, [this](const std::string& l) { log(l); });
}

void checkpoint::GotoCheckpoints1() { open_page("/activity/checkpoint-1-14/"); }
void checkpoint::GotoCheckpoints2() { open_page("/activity/checkpoint-2-15/"); }
void checkpoint::GotoCheckpoints3() { open_page("/activity/checkpoint-3-15/"); }
void checkpoint::GotoCheckpoints4() { open_page("/activity/checkpoint-4-15/"); }

Step checkpoint::RemoveLoad() {
  co_await seconds(2);
  set_active(loading, false);
}

void checkpoint::gotoMenu() {
  set_active(loading, true);
  open_scene("menu");
}

}  // namespace quillo
