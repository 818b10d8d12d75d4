// Every screen at every screen shape the app meets: the laid-out tree is checked, not pixels.
// What a student can read must stay on the screen and no two texts may lie on each other.

#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include <SDL.h>

#include "platform/http/http_client.h"
#include "platform/render/fonts.h"
#include "platform/render/text_layout.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "support/fixture.h"
#include "vocabulary/classroomObjs.h"

namespace quillo {
namespace {

struct Placed {
  const View* v;
  Rect r;
};

bool is_ancestor(const View* a, const View* b) {
  for (const View* p = b->parent(); p; p = p->parent())
    if (p == a) return true;
  return false;
}

bool bearing_text(const View& v) {
  return (v.text && !v.text->text.empty()) || v.input || v.dropdown;
}

// What a student can see, in draw order: active views not under a cover (an active backdrop
// that blocks input hides what was drawn before it), cut to the scroll views that clip them.
std::vector<Placed> drawn_views(const Scene& scene) {
  std::vector<Placed> drawn;
  std::function<void(const View&, Rect)> walk = [&](const View& v, Rect clip) {
    if (!v.active()) return;
    const Rect b = v.screen_bounds();
    // A full cover: what lies under it is not read. An overlay that lets taps through (the
    // lesson's alert) covers the screen as well while it shows.
    if (v.stretch && (v.blocks_input || (!v.catches_pointer && v.image))) drawn.clear();
    const Rect seen = b.intersect(clip);
    if (seen.w >= 1 && seen.h >= 1) drawn.push_back({&v, seen});
    if (v.clip) clip = b.intersect(clip);
    for (const auto& c : v.children()) walk(*c, clip);
  };
  for (const auto& r : scene.roots()) walk(*r, {-1e6f, -1e6f, 2e6f, 2e6f});
  return drawn;
}

FontLibrary& fonts() {
  static FontLibrary f;
  return f;
}

// A label that does not fit: shrunk below the smallest size, or a control's label broken onto
// more lines than it was written with.
// The pixel size and lines a text is drawn with, as the renderer fits it.
TextBlock fitted(const View& v, float floor_units) {
  const TextFacet& t = *v.text;
  const Affine m = v.local_to_screen();
  const float sy = m.scale_y(), sx = m.scale_x();
  TextRequest req;
  req.px = std::max(1, static_cast<int>(std::lround(t.size * sy)));
  req.bold = t.bold;
  req.wrap = t.wrap;
  req.fit = t.fit;
  req.box_w = std::max(1, static_cast<int>(v.box_size().x * sx));
  req.box_h = std::max(1, static_cast<int>(v.box_size().y * sy));
  req.min_px = static_cast<int>(std::lround(floor_units * sy));
  TextBlock b = render_text_block(fonts(), t.text, req);
  if (b.surface) SDL_FreeSurface(b.surface);
  b.surface = nullptr;
  return b;
}

// `floor_units`: the smallest text the screen's layout allows (a phone's is larger than a tablet's).
void check_fit(const View& v, float canvas_scale, float floor_units, std::ostringstream& out) {
  if (!v.text || v.text->text.empty()) return;
  const TextFacet& t = *v.text;
  const float slack = std::max(0.5f, 0.5f / canvas_scale);  // a size is drawn in whole pixels
  if (!t.fit) {
    const float units = t.size * v.local_to_screen().scale_y() / canvas_scale;
    if (units < floor_units - slack) out << v.path() << " is drawn at " << units << " units\n";
    return;
  }
  const TextBlock b = fitted(v, floor_units);
  if (b.px == 0) return;  // no font to measure with
  const float units = static_cast<float>(b.px) / canvas_scale;
  if (units < floor_units - slack)
    out << v.path() << " is shrunk to " << units << " units to fit\n";
  // Labels spread over their control; names placed on a card may take two lines.
  const bool on_control = v.parent() && v.parent()->button && v.stretch;
  const int written = 1 + static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
  if (on_control && b.lines > written) out << v.path() << " breaks onto " << b.lines << " lines in its control\n";
}

// Problems of one laid-out screen, one per line; empty when it looks right.
std::string layout_problems(const Scene& scene, Vec2 screen) {
  std::ostringstream out;
  const auto drawn = drawn_views(scene);
  const float canvas_scale = std::min(screen.x / 1536.f, screen.y / 2048.f);
  const float floor_units = smallest_text_units(scene.engine().is_tablet());
  for (const auto& p : drawn) check_fit(*p.v, canvas_scale, floor_units, out);
  constexpr float kSlack = 1.5f;  // pixels of rounding
  auto overlap = [&](const Placed& a, const Placed& b) {
    if (is_ancestor(a.v, b.v) || is_ancestor(b.v, a.v)) return false;
    const Rect i = a.r.intersect(b.r);
    return i.w > kSlack && i.h > kSlack;
  };
  for (size_t a = 0; a < drawn.size(); ++a) {
    if (!bearing_text(*drawn[a].v)) continue;
    const Rect& r = drawn[a].r;
    const View* va = drawn[a].v;
    if (r.x < -kSlack || r.y < -kSlack || r.x + r.w > screen.x + kSlack || r.y + r.h > screen.y + kSlack)
      out << va->path() << " leaves the screen: [" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "]\n";
    for (size_t b = 0; b < drawn.size(); ++b) {
      const View* vb = drawn[b].v;
      if (b == a || !overlap(drawn[a], drawn[b])) continue;
      if (bearing_text(*vb)) {
        if (b > a) out << va->path() << " overlaps " << vb->path() << "\n";
      } else if (vb->button && vb->image) {  // a control that is not the text's own
        out << va->path() << " lies on " << vb->path() << "\n";
      }
    }
  }
  return out.str();
}

struct Shape {
  const char* name;
  Vec2 size;
};

const Shape kShapes[] = {
    {"phone_1080x1920", {1080, 1920}},       {"tablet_1536x2048", {1536, 2048}},   {"landscape_2048x1536", {2048, 1536}},
    {"landscape_2224x1668", {2224, 1668}},   {"landscape_1024x768", {1024, 768}}, {"tablet16x10_1200x1920", {1200, 1920}},
    {"small_phone_720x1280", {720, 1280}},   {"tall_phone_1080x2400", {1080, 2400}},
};

// A screen in one of its states: how to reach it from a freshly opened scene.
struct Visit {
  const char* name;
  const char* scene;
  std::function<void(testing::EngineFixture&)> before;  // app state and server answers
  const char* script;                                   // driver lines after the first frames
};

HttpResult ok(std::string body) {
  HttpResult r;
  r.ok = true;
  r.status = 200;
  r.text = std::move(body);
  r.bytes.assign(r.text.begin(), r.text.end());
  return r;
}

const char* kRows = R"([["","","","","","SP","São Paulo","Unidade Paulista Centro Histórico","Filial"],
                        ["","","","","","RJ","Rio de Janeiro","Unidade Copacabana","QMRT"]])";

void directory(testing::EngineFixture& f) { f.http.answer("/filiais-zr/dadosc/get2", ok(kRows)); }
void students(int n, testing::EngineFixture&) {
  static const char* names[] = {"ana.souza@quillo.test", "20231234", "Maria Eduarda Albuquerque", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                "bruno", "carla@quillo.test", "Zé", "Gustavo Henrique"};
  for (int k = 0; k < n; ++k) DataModel::instance().users[static_cast<size_t>(k)] = std::string(names[k % 8]);
}
void signed_in(testing::EngineFixture&) {
  DataModel::instance().email = "ana.souza@quillo.test";
  DataModel::instance().logado = true;
}

// A signed-in student on a board of twelve cards (the packaged dictionary's first category size).
void board_of_twelve(testing::EngineFixture& f) {
  signed_in(f);
  auto cards = nlohmann::json::array();
  for (const char* w : {"pencil", "pen", "book", "notebook", "eraser", "ruler", "scissors", "glue", "crayon", "paintbrush",
                        "school\\nbag", "desk"})
    cards.push_back({{"imagem", std::string("c_") + w}, {"texto", w}, {"audio", std::string("c_") + w + ".ogg"}});
  DataModel::instance().DB_Array = nlohmann::json::array({{{"title", "Classroom Objects"}, {"foto", "c"}, {"card", cards}}});
  DataModel::instance().id_list = 0;
}

const Visit kVisits[] = {
    {"splash", "intro", nullptr, ""},
    {"picker_empty", "select_users", nullptr, ""},
    {"picker_one", "select_users", [](auto& f) { students(1, f); }, ""},
    {"picker_many", "select_users", [](auto& f) { students(8, f); }, ""},
    {"picker_message", "select_users", nullptr, "@message"},
    {"directory", "login", directory, ""},
    {"directory_picked", "login", directory,
     "pick DDUF 1\npick DDCidade 1\n"
     "pick DDUnidade 1"},
    {"options", "login", directory, "tap Canvas/tela_inicial/link_opcoes"},
    {"options_form", "login", directory, "tap Canvas/tela_inicial/link_opcoes\ntap Canvas/tela1/grp_options/opcao2"},
    {"options_form_5", "login", directory, "tap Canvas/tela_inicial/link_opcoes\ntap Canvas/tela1/grp_options/opcao5"},
    {"directory_loading", "login", nullptr, ""},
    {"email_start", "login_intro", nullptr, ""},
    {"email_form", "login_intro", nullptr, "tap Canvas/tela_inicial/btn_comecar"},
    {"email_message", "login_intro", nullptr, "tap Canvas/tela_inicial/btn_comecar\ntap Canvas/tela2/btn_entrar"},
    // The longest of the child's words for a refused address.
    {"email_refused", "login_intro",
     [](auto& f) { f.http.answer("/telvo_app/quillo/check_user_new.php", ok("Usuário não encontrado...")); },
     "tap Canvas/tela_inicial/btn_comecar\ntype Canvas/tela2/email ana.souza@gmail.com\nframes 2"},
    {"menu", "menu", signed_in, ""},
    {"settings_guest", "settings", nullptr, ""},
    {"settings", "settings", signed_in, ""},
    {"settings_confirm", "settings", signed_in, "tap Canvas/opcoes/btn_apagar"},
    {"settings_sounds_off", "settings", signed_in, "tap Canvas/opcoes/sons"},
    {"checkpoints", "checkpoints", signed_in, ""},
    {"vocabulary", "myvocabulary", signed_in, ""},
    {"board", "classroomObjects", board_of_twelve, ""},
    {"board_single", "classroomObjects", board_of_twelve, "tap item11"},
    {"board_form", "classroomObjects", board_of_twelve, "tap item13"},
    {"board_form_message", "classroomObjects", board_of_twelve, "tap item13\ntap Canvas/pop_form/ok"},
    {"board_form_recording", "classroomObjects", board_of_twelve, "tap item13\ntap Canvas/pop_form/gravar"},
    {"window", "windowtotheworld", signed_in, ""},
    {"window_board", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular"},
    // The lesson's activities and the panels between them, each reached as a student does.
    {"window_activity1", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular\ntap Canvas/selos/selo1_falta"},
    {"window_activity1_sentences", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo1_falta\ntap Canvas/Activity1/passo_video/proximo"},
    {"window_done", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo1_falta\ntap Canvas/Activity1/passo_video/proximo\n"
     "tap Canvas/Activity1/passo_frases/conferir\nframes 2"},
    {"window_activity2", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta"},
    {"window_activity2_check", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/teste"},
    {"window_alert", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/teste\n"
     "tap Canvas/Activity2/teste/conferir"},
    {"window_hint", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/teste\n"
     "tap Canvas/Activity2/teste/dica"},
    {"window_photo_game", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo2_falta\ntap Canvas/Activity2/inicio/jogar\nframes 30"},
    {"window_activity3", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular\ntap Canvas/selos/selo3_falta"},
    {"window_activity3_answer", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo3_falta\ntap Myswitch1\ntap Canvas/Activity3/conferir"},
    {"window_activity3b", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo3_falta\ntap Myswitch1\ntap Canvas/Activity3/conferir\n"
     "tap Canvas/Activity3/resultado/seguir"},
    {"window_activity3b_done", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo3_falta\ntap Myswitch1\ntap Canvas/Activity3/conferir\n"
     "tap Canvas/Activity3/resultado/seguir\ntap Canvas/Activity3B/terminei"},
    {"window_activity4", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular\ntap Canvas/selos/selo4_falta"},
    {"window_activity4_chosen", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo4_falta\ntap Canvas/Activity4/passo0/q0_a"},
    {"window_activity4_last", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo4_falta\ntap Canvas/Activity4/passo0/q0_a\nwait 2.1\n"
     "tap Canvas/Activity4/passo1/q1_b\nwait 2.1\ntap Canvas/Activity4/passo2/q2_a\nwait 2.1\n"
     "tap Canvas/Activity4/passo3/q3_b\nwait 2.1"},
    // A wrong choice shows the right answer; the quiz's end shows its score on the card.
    {"window_activity4_wrong", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo4_falta\ntap Canvas/Activity4/passo0/q0_b"},
    {"window_quiz_end", "windowtotheworld", signed_in,
     "tap Canvas/videoObj/pular\ntap Canvas/selos/selo4_falta\ntap Canvas/Activity4/passo0/q0_a\nwait 2.1\n"
     "tap Canvas/Activity4/passo1/q1_b\nwait 2.1\ntap Canvas/Activity4/passo2/q2_a\nwait 2.1\n"
     "tap Canvas/Activity4/passo3/q3_b\nwait 2.1\ntap Canvas/Activity4/passo4/q4_b\nwait 2.1\nframes 2"},
    {"window_stamps", "windowtotheworld", signed_in, "tap Canvas/videoObj/pular\ntap Canvas/selos/btn_meus_selos\nframes 2"},
    {"ar_menu", "AR-menu", signed_in, ""},
    {"ar_menu_info", "AR-menu", signed_in, "tap Canvas/barra_superior/info_btn"},
    {"ar_intro", "AR", signed_in, ""},
    {"ar_camera", "AR", signed_in, "tap Canvas/info_grp/fechar"},
    {"ar_kick", "AR", signed_in, "tap Canvas/info_grp/fechar\ntap Canvas/TELAS/next_btn"},
    {"ar_well_done", "AR", signed_in,
     "tap Canvas/info_grp/fechar\ntap Canvas/TELAS/next_btn\ntap Canvas/TELAS/next_btn\ntap Canvas/TELAS/next_btn\n"
     "tap Canvas/TELAS/next_btn"},
    {"ar2_tutorial", "AR2", signed_in, ""},
    {"ar2_game", "AR2", signed_in, "tap Canvas/turorial_grp/fechar"},
    {"snapshot", "snapshot", signed_in, ""},
};

class EveryShape : public ::testing::TestWithParam<Shape> {};

TEST_P(EveryShape, EveryScreenKeepsItsTextsApartAndOnTheScreen) {
  const Vec2 screen = GetParam().size;
  std::string problems;
  for (const Visit& visit : kVisits) {
    DataModel::reset();
    testing::EngineFixture f(scene_table(), screen);
    register_all(f.registry);
    if (visit.before) visit.before(f);
    ASSERT_TRUE(f.engine->open_now(visit.scene)) << f.engine->last_error();
    f.frames(3);
    const std::string script = visit.script;
    if (script == "@message") {
      auto* box = f.scene().find_component_of<FunctionsClass>();
      ASSERT_NE(box, nullptr);
      box->ShowMsg("Erro de acesso ao sistema!");
    } else if (!script.empty()) {
      try {
        f.run(script);
      } catch (const std::exception& e) {
        ADD_FAILURE() << visit.name << ": " << e.what();
        continue;
      }
    }
    f.frames(2);
    ASSERT_EQ(f.scene().name(), visit.scene) << visit.name;
    const std::string p = layout_problems(f.scene(), screen);
    if (!p.empty()) problems += std::string("-- ") + visit.name + "\n" + p;
  }
  EXPECT_EQ(problems, "");
}

// The menu's four tile titles are drawn at one size on every shape.
TEST_P(EveryShape, MenuTileTitlesShareOneSize) {
  DataModel::reset();
  testing::EngineFixture f(scene_table(), GetParam().size);
  register_all(f.registry);
  ASSERT_TRUE(f.engine->open_now("menu")) << f.engine->last_error();
  f.frames(3);
  std::vector<int> sizes;
  for (const char* b : {"btn1", "btn2", "btn3", "btn4"}) {
    const TextBlock t = fitted(f.view(std::string("Canvas/grid/") + b + "/caption/pt"), smallest_text_units(f.engine->is_tablet()));
    if (t.px == 0) GTEST_SKIP() << "no text font";
    sizes.push_back(t.px);
  }
  EXPECT_EQ(*std::min_element(sizes.begin(), sizes.end()), *std::max_element(sizes.begin(), sizes.end()))
      << sizes[0] << " " << sizes[1] << " " << sizes[2] << " " << sizes[3];
}

// A board of 12 cards and 86 own items of the student (98, the most a board holds): on every
// page each tile lies whole on the screen, and a finger on tile k opens the single view on item
// k, whose word and sound are item k's; the plus tile after them opens the form.
TEST_P(EveryShape, EveryBoardTileOpensItsOwnItem) {
  const Vec2 screen = GetParam().size;
  DataModel::reset();
  testing::EngineFixture f(scene_table(), screen);
  register_all(f.registry);
  f.sound.set_files(nullptr);  // the cards' sounds are baked, not in the source tree: every name plays
  board_of_twelve(f);
  const nlohmann::json cards = (*DataModel::instance().DB_Array)[0]["card"];
  std::string own;
  for (int k = 0; k < 86; ++k) {
    const std::string n = std::to_string(k);
    std::ofstream(f.files.data_path("voice" + n + ".wav")) << "RIFF";
    own += (k ? "," : "") + std::string(R"({"id":0,"tipo":"1","imagem":"p)") + n + R"(","texto":"mine )" + n +
           R"(","audio":"voice)" + n + R"(","rotacao":"0"})";
  }
  DataModel::instance().PlayerCards_Array = R"({"Items":[)" + own + "]}";
  ASSERT_TRUE(f.engine->open_now("classroomObjects")) << f.engine->last_error();
  f.frames(3);
  auto& b = *f.scene().find_component_of<classroomObjs>();
  ASSERT_EQ(b.qtd_itens, 99);
  auto finger = [&](View* v) {
    f.engine->layout();
    const Rect r = v->screen_bounds();
    const Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    f.engine->pointer_down(at);
    f.engine->pointer_up(at);
    f.frames(1);
    f.engine->layout();
  };
  const Rect shown = {0, 0, screen.x, screen.y};
  for (int k = 1; k <= 99; ++k) {
    b.click4View();
    // The grid as a swipe leaves it: on the tile's page.
    const int pages = b.qtd_itens > 4 ? (b.qtd_itens - 1) / 4 + 1 : 1;
    b.ScrollView2->scroll->settle_to.reset();
    b.ScrollView2->scroll->normalized.x = pages > 1 ? static_cast<float>((k - 1) / 4) / static_cast<float>(pages - 1) : 0;
    f.engine->layout();
    View* tile = b.itens[static_cast<size_t>(k)];
    const Rect r = tile->screen_bounds();
    const Rect whole = r.intersect(shown).intersect(b.ScrollView2->screen_bounds());
    ASSERT_TRUE(whole.w >= r.w - 1 && whole.h >= r.h - 1)
        << "tile " << k << " at [" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "] is not whole on the screen";
    finger(tile);
    if (k == 99) {
      EXPECT_TRUE(f.view("Canvas/pop_form").active_in_hierarchy()) << "the plus tile opens the form";
      break;
    }
    ASSERT_TRUE(b.ScrollView1->active_in_hierarchy()) << "tile " << k;
    // The page the single view shows: the one in the middle of its viewport.
    const Rect sv = b.ScrollView1->screen_bounds();
    View* page = nullptr;
    for (int n = 1; n <= b.qtd_fotos; ++n) {
      const Rect p = b.fotos[static_cast<size_t>(n)]->screen_bounds();
      if (std::abs(p.x + p.w / 2 - (sv.x + sv.w / 2)) < 2) page = b.fotos[static_cast<size_t>(n)];
    }
    ASSERT_NE(page, nullptr) << "tile " << k << " shows no whole page";
    std::string word = k <= 12 ? cards[static_cast<size_t>(k - 1)]["texto"].get<std::string>() : "mine " + std::to_string(k - 13);
    if (const size_t at = word.find("\\n"); at != std::string::npos) word.replace(at, 2, "\n");
    ASSERT_EQ(page->child(3)->text->text, word) << "tile " << k;
    finger(page->child(2));
    ASSERT_FALSE(f.sound.played().empty()) << "tile " << k;
    const std::string sound = k <= 12 ? "audio/" + cards[static_cast<size_t>(k - 1)]["audio"].get<std::string>()
                                      : "file://" + f.files.data_path("voice" + std::to_string(k - 13) + ".wav");
    ASSERT_EQ(f.sound.played().back(), sound) << "tile " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape, ::testing::ValuesIn(kShapes),
                         [](const auto& i) { return std::string(i.param.name); });

// The check itself: a label pushed onto another and one pushed off the edge are both found.
TEST(LayoutCheck, FindsOverlapsAndTextsOffTheScreen) {
  testing::TempDir dir;
  const std::string doc = dir.path() + "/intro.json";
  std::ofstream(doc) << R"({ "scene": "intro", "build_index": 1, "views": [ { "name": "Canvas", "canvas": true, "children": [
      { "name": "a", "size": [600, 100], "position": [0, 0], "text": {"text": "one", "size": 56} },
      { "name": "b", "size": [600, 100], "position": [300, 50], "text": {"text": "two", "size": 56} },
      { "name": "pill", "size": [400, 160], "position": [0, -600], "button": {}, "children": [
        { "name": "label", "stretch": true, "text": {"text": "inside its pill", "size": 56} } ] },
      { "name": "off", "size": [600, 100], "position": [1300, 0], "text": {"text": "three", "size": 56} },
      { "name": "inactive", "active": false, "size": [600, 100], "text": {"text": "not shown", "size": 56} },
      { "name": "list", "size": [1000, 300], "position": [0, 600], "scroll": {}, "children": [
        { "name": "far", "size": [600, 100], "position": [0, 2000], "text": {"text": "scrolled away", "size": 56} } ] },
      { "name": "c", "size": [600, 100], "position": [0, 0], "text": {"text": "", "size": 56} },
      { "name": "under", "size": [600, 100], "position": [0, -900], "text": {"text": "under a tile", "size": 56} },
      { "name": "tile", "size": [300, 300], "position": [0, -900], "button": {}, "image": {} } ] } ] })";
  auto table = scene_table();
  table[1].document = doc;
  testing::EngineFixture f(table, {1080, 1920});
  ASSERT_TRUE(f.engine->open_now("intro")) << f.engine->last_error();
  f.frames(1);
  const std::string p = layout_problems(f.scene(), {1080, 1920});
  EXPECT_NE(p.find("Canvas/a overlaps Canvas/b"), std::string::npos) << p;
  EXPECT_NE(p.find("Canvas/off leaves the screen"), std::string::npos) << p;
  EXPECT_EQ(p.find("inactive"), std::string::npos) << p;
  EXPECT_EQ(p.find("far"), std::string::npos) << p;
  EXPECT_EQ(p.find("label"), std::string::npos) << p;
  EXPECT_NE(p.find("Canvas/under lies on Canvas/tile"), std::string::npos) << p;
  EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 3) << p;
}

// Small print that a tablet may keep is too small on a phone: 44 units pass at a tablet width,
// fail at a phone's, whether written that small or shrunk to it by fitting.
TEST(LayoutCheck, PhonesHoldTextsToALargerFloorThanTablets) {
  testing::TempDir dir;
  const std::string doc = dir.path() + "/intro.json";
  std::ofstream(doc) << R"({ "scene": "intro", "build_index": 1, "views": [ { "name": "Canvas", "canvas": true, "children": [
      { "name": "written", "size": [1200, 100], "position": [0, 300], "text": {"text": "written small", "size": 44, "fit": false} },
      { "name": "shrunk", "size": [420, 60], "position": [0, 0], "text": {"text": "shrunk to fit", "size": 64, "fit": true} },
      { "name": "body", "size": [1200, 100], "position": [0, -300], "text": {"text": "body text", "size": 52} } ] } ] })";
  auto table = scene_table();
  table[1].document = doc;
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{1200, 1920}, Vec2{1536, 2048}}) {
    testing::EngineFixture f(table, screen);
    ASSERT_TRUE(f.engine->open_now("intro")) << f.engine->last_error();
    f.frames(1);
    const std::string p = layout_problems(f.scene(), screen);
    const bool phone = !f.engine->is_tablet();
    EXPECT_EQ(p.find("Canvas/written is drawn at") != std::string::npos, phone) << screen.x << ": " << p;
    EXPECT_EQ(p.find("Canvas/shrunk is shrunk to") != std::string::npos, phone) << screen.x << ": " << p;
    EXPECT_EQ(p.find("body"), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace quillo
