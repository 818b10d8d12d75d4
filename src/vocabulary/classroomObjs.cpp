/*
 * Builds and runs a category's item board and stores the words added to it. Start composes
 * GlobalArr from the category's cards and the stored own items, then gives each entry a grid tile
 * and a full page; slots count from 1, so entry k sits in slot k + 1 of itens, fotos and sources.
 * Own pictures begin as a placeholder and own recordings load in coroutines, so Update fills
 * pictures in near the visible page and starts a word once its sound has arrived. The form gathers
 * photo, text and recording in members that survive closing it. OkForm appends them to the stored
 * list and reopens the scene, which builds the board anew.
 */
#include "vocabulary/classroomObjs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/scene/engine.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "state/photo_pick.h"
#include "state/progress_notes.h"
#include "state/record_files.h"
#include "state/resample.h"
#include "vocabulary/photo_import.h"

namespace quillo {

namespace {

// Serves both as the picture name under fotos/ and as the mark by which InsereItemMenu tells the
// add tile from a word.
constexpr const char* kPlusTile = "mycard_img";
// Has to match the size of the itens, fotos and sources arrays. Slot 0 stays unused, which leaves
// 99 tiles: 98 words and the add tile.
constexpr int kSlots = 100;
constexpr int kRecordSeconds = 10;
// Given to the microphone and to the level meter alike, so both count samples at the same rate.
constexpr int kRecordRate = 44100;
constexpr float kAutoplayWait = 2.f;  // seconds a page waits for its sound before it stays quiet
constexpr const char* kPlusWords = "+ Minha palavra\nMy word";
constexpr uint32_t kHighlight = 0xFFC93C;
constexpr const char* kRecordIdle = "Gravar voz · Record voice";
constexpr const char* kPickerNotOpened = "Não foi possível abrir suas fotos · Your photos could not be opened";

// Shown for an own item whose photo is missing or does not decode.
std::shared_ptr<const Picture> placeholder_picture() {
  // Built on first use and then shared by all waiting tiles and pages, so a placeholder costs no
  // further memory per item. It has the 600 × 600 size that LoadNewSprite produces, so swapping in
  // the real photo does not change the picture's dimensions.
  static const std::shared_ptr<const Picture> pic = [] {
    auto p = std::make_shared<Picture>();
    p->width = p->height = 600;
    p->rgba.resize(600 * 600 * 4);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x) {
        // Rows follow each other with four bytes a pixel: x = 2, y = 1 is pixel 602 and starts at
        // byte 2408.
        uint8_t* px = &p->rgba[static_cast<size_t>((y * 600 + x) * 4)];
        // A soft card with a darker frame, so the tile reads as "no photo".
        const bool frame = x < 24 || y < 24 || x >= 576 || y >= 576;
        px[0] = frame ? 0xC9 : 0xE8;
        px[1] = frame ? 0xC3 : 0xE4;
        px[2] = frame ? 0xB5 : 0xDA;
        px[3] = 0xFF;
      }
    return std::shared_ptr<const Picture>(p);
  }();
  return pic;
}

// The angle is stored as text. std::stoi throws on an empty, non-numeric or out-of-range value,
// and such an item is shown unturned instead of stopping the board's build.
int degrees(const std::string& rotacao) {
  try {
    return std::stoi(rotacao);
  } catch (...) {
    return 0;
  }
}

std::string replace_line_breaks(std::string s) {
  // Looks for the two characters backslash and n, not for a real line break. Each hit shrinks the
  // string by one, and the search goes on just after the inserted break.
  for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1)) s.replace(at, 2, "\n");
  return s;
}

// One page of a board scroll view, in layout units and on the screen.
float page_units(const View* sv) { return sv && sv->box_size().x > 0 ? sv->box_size().x : kBoardPageWidth; }

void set_interactable(View* button, bool on) {
  if (button && button->button) button->button->interactable = on;
}

// Used for a speaker with nothing to play: it takes no more taps and fades to an alpha of 90 out
// of 255.
void dim(View* button) {
  if (!button) return;
  if (button->button) button->button->interactable = false;
  if (button->image) button->image->color.a = 90;
}

}  // namespace

void classroomObjs::status(const std::string& t) { set_text(result_txt, t); }

// Turns a page's width in layout units into screen pixels, because tiles and pages are placed by
// screen position. A page of 1536 units at a scale of 0.5 is 768 pixels. Without a view the whole
// screen width stands in.
float classroomObjs::page_pixels(const View* sv) const {
  if (!sv) return static_cast<float>(screen_width());
  return page_units(sv) * sv->local_to_screen().scale_x();
}

std::string classroomObjs::data_file(const std::string& base, const char* ext) const {
  return services().files->data_dir() + "/" + base + ext;
}

// A base name counts as used if a file of any of the three kinds exists. Photos and recordings
// both ask here before taking a name, so neither writes over an item's existing media.
bool classroomObjs::media_taken(const std::string& base) const {
  const Files& f = *services().files;
  return f.exists(data_file(base, ".jpg")) || f.exists(data_file(base, "_GD.jpg")) || f.exists(data_file(base, ".wav"));
}

int classroomObjs::own_items() const {
  return static_cast<int>(std::count_if(GlobalArr.begin(), GlobalArr.end(), [](const BoardEntry& e) { return e.own(); }));
}

void classroomObjs::Start() {
  if (Functions) Functions->ChangeTimer();
  else log("<quillo>classroomObjs: no record service on this screen; time is not counted");
  DataModel& m = DataModel::instance();
  log("<quillo>START RECEBI >" + std::to_string(m.id_list));
  id = m.id_list;
  tablet_ = engine().is_tablet();

  // Stays an empty array when the id is outside the category list or the category has no card
  // array. The board is then still built, from whatever own items there are.
  nlohmann::json cards = nlohmann::json::array();
  if (m.DB_Array && m.DB_Array->is_array() && id >= 0 && static_cast<size_t>(id) < m.DB_Array->size()) {
    const auto& cat = (*m.DB_Array)[static_cast<size_t>(id)];
    if (cat.is_object()) {
      if (auto c = cat.find("card"); c != cat.end() && c->is_array()) cards = *c;
      if (auto t = cat.find("title"); t != cat.end() && t->is_string()) set_text(Titulo, t->get<std::string>());
    }
  } else {
    log("<quillo>classroomObjs: category " + std::to_string(id) + " is not in the category list");
  }
  CardArr = cards;
  if (id >= 0 && id < kCategories)
    note_category_opened(*services().files, user_id(m), id, [this](const std::string& l) { log(l); });
  BoardList list = compose_board_list(CardArr, m.PlayerCards_Array, id, [this](const std::string& l) { log(l); });
  GlobalArr = std::move(list.entries);
  // Remembered for OkForm, which refuses to append to a stored list that could not be read.
  list_damaged_ = list.list_damaged;

  dots_ = find_view("pontos");
  // The order matters: the words take the first slots so that tile and page numbers agree, the add
  // tile comes after them, and the single view is hidden once its pages have been placed.
  InsertDefaultItens();
  InsertPlusBtn();
  realinhaFotos();
  // The build's progress is not left standing on the finished board.
  status("");

  // After an own word was added the board opens on it.
  const std::string added = std::exchange(open_on_added_, std::string());
  // The exchange has already emptied the static name, so a later opening of a board does not jump
  // to this word again. The entry is found by its photo's base name, and the check against
  // qtd_fotos skips an entry that got no page.
  if (!added.empty()) {
    show_toast(*this, "Palavra salva · Word saved");
    play_ui_sound(*this, UiSound::success);
    for (size_t k = 0; k < GlobalArr.size(); ++k)
      if (GlobalArr[k].own() && GlobalArr[k].imagem == added && static_cast<int>(k) + 1 <= qtd_fotos) {
        if (View* tile = itens[k + 1]) play_motion(*tile, Motion::pop);
        ChamaFoto(static_cast<int>(k) + 1);
      }
  }
}

void classroomObjs::Update(float dt) {
  // AudioFile is 1 while a recording runs. Only samples that arrived since the last frame go to
  // the meter: with 4410 already fed and 5145 captured, it gets the 735 new ones. The minimum
  // keeps the read inside the buffer.
  if (AudioFile == 1) {
    Microphone& mic = *services().microphone;
    mic.update(dt);
    const SoundBuffer& buf = mic.buffer();
    const size_t have = std::min(mic.captured(), buf.samples.size());
    if (have > meter_fed_) {
      meter_.feed(buf.samples.data() + meter_fed_, have - meter_fed_);
      meter_fed_ = have;
    }
    // The floor of 0.04 keeps a sliver of the bar visible in silence.
    if (View* fill = form_part("gravar/medidor/fill")) fill->scale = {std::max(0.04f, meter_.level()), 1, 1};
  }
  // About 8 ms of decoding a frame leaves the rest of the frame for drawing and input.
  load_pending_pictures(8);
  show_page_dots();
  turn_pages();
  // ChamaFoto sets this page when a word is opened. Each frame checks whether its sound has
  // arrived; the wait ends when say_word takes over, when the load has failed, or after
  // kAutoplayWait. An item without a recording has no clip and simply runs out the wait.
  if (autoplay_page_ > 0) {
    const SoundSource& s = sources[static_cast<size_t>(autoplay_page_)];
    autoplay_wait_ += dt;
    if (s.has_sound()) say_word(autoplay_page_);
    else if (autoplay_wait_ > kAutoplayWait || (s.clip && s.clip->finished() && !s.clip->ok())) autoplay_page_ = 0;
  }
  if (playing_page_ > 0 && (playing_left_ -= dt) <= 0) end_word();
}

// The add tile takes a place too, so N words need N / 4 + 1 pages in whole numbers: 7 words and
// the add tile fill 2 pages, 8 words need a third. The text is rebuilt only when the page or the
// page count changes, and a single page shows no dots.
void classroomObjs::show_page_dots() {
  const bool grid = ScrollView2 && ScrollView2->active_in_hierarchy();
  set_active(dots_, grid);
  if (!grid || !dots_) return;
  const int pages = static_cast<int>(GlobalArr.size()) / 4 + 1;
  const int at = std::clamp(static_cast<int>(std::lround(grid_page())), 0, pages - 1);
  if (at == dots_page_ && pages == dots_pages_) return;
  dots_page_ = at;
  dots_pages_ = pages;
  std::string t;
  for (int k = 0; k < pages; ++k) t += std::string(k ? " " : "") + (k == at ? "🔵" : "⚪");
  set_text(dots_, pages > 1 ? t : "");
}

// Compares the rounded scroll position with that of the last frame. A hidden view resets its value
// to -1, so the first frame after it is shown again only records the position and plays no motion.
// ChamaFoto sets single_at_ itself, so its jump does not count as a swipe.
void classroomObjs::turn_pages() {
  // A swipe that settles on another page: that page comes in with a little motion.
  if (single_shown()) {
    const int at = static_cast<int>(std::lround(single_page()));
    if (single_at_ > 0 && at != single_at_ && at >= 1 && at < kSlots && fotos[static_cast<size_t>(at)]) {
      if (playing_page_ > 0) end_word();
      play_motion(*fotos[static_cast<size_t>(at)], Motion::appear);
    }
    single_at_ = at;
  } else {
    single_at_ = -1;
  }
  if (ScrollView2 && ScrollView2->active_in_hierarchy()) {
    const int at = static_cast<int>(std::lround(grid_page()));
    // Grid page 1 holds slots 5 to 8. Slots without a tile on the last page are null and are
    // skipped.
    if (grid_at_ >= 0 && at != grid_at_)
      for (int k = at * 4 + 1; k <= at * 4 + 4 && k < kSlots; ++k)
        if (View* tile = itens[static_cast<size_t>(k)]) play_motion(*tile, Motion::appear);
    grid_at_ = at;
  } else {
    grid_at_ = -1;
  }
}

// Plays the word of page n and lights up its card until Update sees playing_left_ run out. The
// pending wait is cleared before anything can fail, so a sound that cannot be played is not tried
// again each frame.
void classroomObjs::say_word(int n) {
  autoplay_page_ = 0;
  if (n < 1 || n >= kSlots) return;
  SoundSource& s = sources[static_cast<size_t>(n)];
  if (!s.has_sound() || !services().sound->play(*s.clip)) return;
  // Must come before the card's colour is saved below. If the same page is tapped again while lit,
  // word_card_ would otherwise store the highlight, and the card would keep it for good.
  if (playing_page_ > 0) end_word();
  View* page = fotos[static_cast<size_t>(n)];
  if (!page) return;
  playing_page_ = n;
  // A sound that does not know its length still shows a short pulse.
  playing_left_ = std::max(0.6f, static_cast<float>(s.clip->seconds()));
  if (View* speaker = page->child(2)) play_motion(*speaker, Motion::pulse);
  if (View* card = page->child(1); card && card->image) {
    word_card_ = card->image->color;
    card->image->color = Color::hex(kHighlight);
  }
}

// Undoes what say_word changed on the page: the speaker's pulse and the card's colour. It does not
// touch the sound itself.
void classroomObjs::end_word() {
  View* page = playing_page_ > 0 ? fotos[static_cast<size_t>(playing_page_)] : nullptr;
  playing_page_ = 0;
  playing_left_ = 0;
  if (!page) return;
  if (View* speaker = page->child(2)) stop_motion(*speaker);
  if (View* card = page->child(1); card && card->image) card->image->color = word_card_;
}

bool classroomObjs::single_shown() const { return ScrollView1 && ScrollView1->active_in_hierarchy(); }

// Maps the scroll range 0 to 1 onto pages 1 to qtd_fotos, the reverse of the sum in ChamaFoto:
// with 9 pages, 0.25 gives 0.25 × 8 + 1 = 3. The result is fractional during a swipe. With one
// page or none the divisor would be zero there, so the answer is fixed at 1.
float classroomObjs::single_page() const {
  if (!ScrollView1 || !ScrollView1->scroll || qtd_fotos <= 1) return 1;
  return ScrollView1->scroll->normalized.x * static_cast<float>(qtd_fotos - 1) + 1;
}

float classroomObjs::grid_page() const {
  const int grid_pages = static_cast<int>(GlobalArr.size()) / 4 + 1;
  return ScrollView2 && ScrollView2->scroll && grid_pages > 1 ? ScrollView2->scroll->normalized.x * static_cast<float>(grid_pages - 1)
                                                              : 0.f;
}

// The whole-number division turns a slot into its grid page: slots 1 to 4 are page 0, slots 5 to 8
// are page 1.
float classroomObjs::grid_distance(const OwnPage& tile) const {
  return std::abs(static_cast<float>((tile.index - 1) / 4) - grid_page());
}

classroomObjs::HeldPictures classroomObjs::held_pictures() const {
  HeldPictures h;
  for (const auto& t : own_tiles_) h.tiles += t.loaded;
  for (const auto& p : own_pages_) h.pages += p.loaded;
  // Each loaded picture is reckoned at 600 × 600 pixels of four bytes, 1,440,000 bytes, the size
  // LoadNewSprite crops to.
  h.bytes = static_cast<size_t>(h.tiles + h.pages) * 600 * 600 * 4;
  return h;
}

// Uses the same distances as load_pending_pictures, so it turns true when that method has nothing
// left to load in range. Items farther away may still show the placeholder.
bool classroomObjs::pictures_ready() const {
  for (const auto& t : own_tiles_)
    if (!t.loaded && grid_distance(t) <= kGridPagesKept) return false;
  if (!single_shown()) return true;
  const float at = single_page();
  for (const auto& p : own_pages_)
    if (!p.loaded && std::abs(static_cast<float>(p.index) - at) <= kPagesKept) return false;
  return true;
}

// The time is checked after each decode, so a call that finds work loads at least one picture and
// can overrun the budget by that picture's cost. Pages of the single view go first; when they use
// up the time, the method returns and the tiles wait for a later frame.
void classroomObjs::load_pending_pictures(double budget_ms) {
  const auto start = std::chrono::steady_clock::now();
  auto spent = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
  // Large pictures are only for the single view: those near its position are decoded, in order
  // of distance, and those far from it go back to the placeholder, so a board of many own items
  // keeps only a few of them in memory.
  if (single_shown()) {
    const float at = single_page();
    // The release distance is one page more than the load distance, so a small move back and forth
    // does not drop and decode the same photo again. At page 5, pages 3 to 7 are loaded, page 2 is
    // kept if it is already there, and page 1 is released.
    for (auto& p : own_pages_)
      if (p.loaded && std::abs(static_cast<float>(p.index) - at) > kPagesKept + 1) {
        if (p.target && p.target->image) p.target->image->pixels = placeholder_picture();
        p.loaded = false;
      }
    for (;;) {
      OwnPage* best = nullptr;
      for (auto& p : own_pages_) {
        const float d = std::abs(static_cast<float>(p.index) - at);
        if (!p.loaded && d <= kPagesKept && (!best || d < std::abs(static_cast<float>(best->index) - at))) best = &p;
      }
      if (!best) break;
      if (best->target && best->target->image) best->target->image->pixels = LoadNewSprite(best->path);
      // Set even when LoadNewSprite fell back to the placeholder. Otherwise a missing photo would
      // be picked as the nearest one again and again, and those behind it would never get their
      // turn.
      best->loaded = true;
      if (spent() >= budget_ms) return;
    }
  }
  // Tiles likewise, around the grid's page: a board of 98 own items keeps a few pages of them.
  const float grid_at = grid_page();
  for (auto& t : own_tiles_)
    if (t.loaded && grid_distance(t) > kGridPagesKept + 1) {
      if (t.target && t.target->image) t.target->image->pixels = placeholder_picture();
      t.loaded = false;
    }
  for (;;) {
    OwnPage* best = nullptr;
    for (auto& t : own_tiles_) {
      const float d = std::abs(static_cast<float>((t.index - 1) / 4) - grid_at);
      if (!t.loaded && d <= kGridPagesKept && (!best || d < std::abs(static_cast<float>((best->index - 1) / 4) - grid_at))) best = &t;
    }
    if (!best) return;
    if (best->target && best->target->image) best->target->image->pixels = LoadNewSprite(best->path);
    best->loaded = true;
    if (spent() >= budget_ms) return;
  }
}

// The picker and the microphone are shared services, not parts of this component, so an open
// picker and a running recording have to be ended here when the board goes away.
void classroomObjs::OnDestroy() {
  if (picker_open_) services().picker->close();
  picker_open_ = false;
  if (services().microphone->recording()) services().microphone->stop();
}

void classroomObjs::InsertDefaultItens() {
  set_active(ScrollView1, true);
  const int N = static_cast<int>(GlobalArr.size());
  // A page of each view is its viewport: 1536 units on a portrait screen, the whole width of a
  // wider canvas (a landscape tablet), where tiles and pages are placed a screen apart.
  if (ScrollView2 && ScrollView2->child(0) && ScrollView2->scroll) {
    const float page = page_units(ScrollView2);
    // One page for every four words and one more for the remainder and the add tile: 9 words give
    // 2 × 1536 + 1536 = 4608 units.
    ScrollView2->child(0)->size.x = static_cast<float>(N / 4) * page + page;
    ScrollView2->scroll->normalized.x = 0;
  }
  if (ScrollView1 && ScrollView1->child(0) && ScrollView1->scroll) {
    // One page per word; the add tile has no page of its own.
    ScrollView1->child(0)->size.x = static_cast<float>(N) * page_units(ScrollView1);
    ScrollView1->scroll->normalized.x = 0;
  }
  // Contents sit at their start before tiles are placed by screen position.
  engine().layout();
  for (size_t k = 0; k < GlobalArr.size(); ++k) {
    BoardEntry& e = GlobalArr[k];
    // An item stored without an angle gets "0" here, which also makes the dereferences of rotacao
    // below valid.
    if (!e.rotacao) e.rotacao = "0";
    log("<quillo><<< AQUI !" + std::to_string(k));
    log("<quillo>INSERI = " + e.texto + " <> " + e.audio + " <> " + e.imagem + "_GD<>" + *e.rotacao);
    log(">>>>>>>>> TIPO É ==>" + e.tipo);
    status("insere item > " + e.imagem);
    InsereItemMenu(e.tipo, e.imagem, e.imagem + "_GD", e.texto, e.audio, *e.rotacao);
  }
}

void classroomObjs::InsertPlusBtn() { InsereItemMenu("0", kPlusTile, kPlusTile, "", "", "0"); }

// Creates the grid tile in the next slot and, for a word, its page through InsereFoto. Tipo "0"
// means a picture that ships under fotos/; any other value means an own photo in the data folder.
void classroomObjs::InsereItemMenu(std::string Tipo, std::string capa, std::string foto, std::string name,
                                   std::string audio, std::string rotacao) {
  const int k = qtd_itens + 1;
  if (k >= kSlots) {
    // The slots end here: a longer list (a hand-edited record) is not drawn past them.
    log("<quillo>classroomObjs: the board is full; \"" + capa + "\" is not shown");
    return;
  }
  qtd_itens = k;
  log("CAPA =>" + capa + " -->" + foto);
  const std::string word = replace_line_breaks(name);
  const int W = screen_width(), H = screen_height();

  View* grid = find_view("GRUPOSde4");
  if (!Modelo_menu || !grid) {
    log("<quillo>classroomObjs: the screen layout has no tile template or no GRUPOSde4");
    return;
  }
  // Screen y grows upwards, so this is the upper left tile of the first page, and the others are
  // placed relative to earlier tiles. On a 1080 × 1920 phone it lies at x = 270 + 36 = 306 and y =
  // 960 + 480 - 192 = 1248.
  const Vec2 first = tablet_ ? Vec2{static_cast<float>(W / 4 + 20), static_cast<float>(H / 2 + H / 4 - H / 18 - 30)}
                             : Vec2{static_cast<float>(W / 4 + W / 30), static_cast<float>(H / 2 + H / 4 - H / 10)};
  View* tile = scene().instantiate(*Modelo_menu, first, 0);
  itens[static_cast<size_t>(k)] = tile;
  scene().set_parent(*tile, *grid);
  tile->name = "item" + std::to_string(k);
  tile->scale = {0.6f, 0.6f, 0.6f};

  View* pic = tile->child(0) ? tile->child(0) : tile;
  if (!pic->image) pic->image.emplace();
  if (Tipo == "0") {
    log("<quillo>>> 1 CARREGA fotos/" + capa);
    pic->image->picture = "fotos/" + capa;
  } else {
    log("<quillo>>>> 2 CARREGA " + services().files->data_dir() + "/" + capa);
    pic->image->picture.clear();
    pic->image->emoji.clear();
    // Decoded after the board is built, pages near the view first; a placeholder until then.
    pic->image->pixels = placeholder_picture();
    // Only queued here; load_pending_pictures reads the file later. The entry points at the tile's
    // view without owning it.
    own_tiles_.push_back({pic, data_file(capa, ".jpg"), k});
    tile->rotation = static_cast<float>(degrees(rotacao));
  }

  if (k >= 2) {
    auto at = [&](int m) { return itens[static_cast<size_t>(m)]->screen_position(); };
    // j counts from 0 and runs upper left, upper right, lower left, lower right. On a 1080 × 1920
    // phone slot 2 goes to x = 306 + 540 - 36 = 810, and slot 3 returns to x = 306 at y = 1248 -
    // 480 - 27 = 741. Slot 5 starts the next page, one page width to the right of slot 1. Each
    // position builds on earlier ones, so tiles have to be made in order.
    const int j = k - 1;
    Vec2 p;
    const float half = static_cast<float>(W / 2);
    if (j % 4 == 0) {
      // A later page repeats the first one a page further on, so no page drifts off the screen.
      p = {at(k - 4).x + page_pixels(ScrollView2), at(k - 4).y};
    } else if (j % 4 == 1 || j % 4 == 3) {
      p = {at(k - 1).x + half - static_cast<float>(tablet_ ? 55 : W / 30), at(k - 1).y};
    } else {
      p = {at(k - 2).x, at(k - 1).y - static_cast<float>(H / 4) - static_cast<float>(tablet_ ? H / 10 : H / 70)};
    }
    tile->set_screen_position(p);
  }

  set_text(tile->child(1), capa == kPlusTile ? std::string(kPlusWords) : word);
  if (!tile->button) tile->button.emplace();
  // The add tile leaves here without a page. Since it comes last, no word after it gets a page
  // number different from its tile number.
  if (capa == kPlusTile) {
    on_tap(tile, [this] { ShowForm(); });
    return;
  }
  // Passes the tile number as a page number, which holds because each word's tile and page are
  // created in the same call.
  on_tap(tile, [this, k] { ChamaFoto(k); });
  InsereFoto(Tipo, foto, word, audio, rotacao);
}

// Builds the full page of one word. The template's children are used by position: 0 is the frame
// with the large picture inside, 1 the word card, 2 the speaker and 3 the word's text. Changing
// their order in the layout would break this method, say_word and end_word.
void classroomObjs::InsereFoto(std::string Tipo, std::string foto, std::string name, std::string audio,
                               std::string rotacao) {
  const int n = qtd_fotos + 1;
  if (n >= kSlots) return;
  View* group = find_view("grupo_foto");
  if (!Foto_modelo || !group) {
    log("<quillo>classroomObjs: the screen layout has no page template or no grupo_foto");
    return;
  }
  qtd_fotos = n;
  const int W = screen_width(), H = screen_height();
  const Vec2 at = tablet_ ? Vec2{static_cast<float>(W / 2), static_cast<float>(H / 2 + H / 10)}
                          : Vec2{static_cast<float>(W / 2), static_cast<float>(H / 2)};
  View* page = scene().instantiate(*Foto_modelo, at, 0);
  fotos[static_cast<size_t>(n)] = page;
  scene().set_parent(*page, *group);
  page->name = "foto" + std::to_string(n);
  page->scale = {1, 1, 1};
  log(std::to_string(n) + ") Insere TIPO=" + Tipo);

  View* frame = page->child(0);
  View* large = frame ? frame->child(0) : nullptr;
  View* play = page->child(2);
  if (large && !large->image) large->image.emplace();
  SoundSource& source = sources[static_cast<size_t>(n)];
  if (Tipo == "0") {
    if (large) large->image->picture = "fotos/" + foto;
    source.clip = services().sound->load("audio/" + audio);
    if (!tablet_) {
      log("<quillo>MUDEI O SCALE!");
      if (large) {
        large->scale = {0.95f, 0.95f, 0.95f};
        large->size = {1500, 2668};
      }
    } else if (large) {
      large->scale = {0.9f, 0.9f, 0.9f};
      const Vec2 p = large->screen_position();
      large->set_screen_position({p.x, p.y - static_cast<float>(H / 7)});
    }
  } else {
    if (large) {
      large->image->picture.clear();
      large->image->emoji.clear();
      large->image->pixels = placeholder_picture();
      own_pages_.push_back({large, data_file(foto, ".jpg"), n});
      large->rotation = static_cast<float>(degrees(rotacao));
    }
    if (audio.empty()) {
      // No recording was made: nothing to load, the page stays silent.
      dim(play);
    } else {
      // sources[n] stays without a clip until the coroutine has a usable sound, and this is what
      // the wait in Update looks at.
      StartCoroutine(StartAudio(data_file(audio, ".wav"), n));
    }
  }
  set_text(page->child(3), name);
  if (play) {
    if (!play->button) play->button.emplace();
    on_tap(play, [this, n] { PlaySom(n); });
  }
  // Pages form a row, each one page width to the right of the one before, so they too depend on
  // being created in order. The height set above is kept.
  if (n >= 2 && fotos[static_cast<size_t>(n - 1)]) {
    const float x = fotos[static_cast<size_t>(n - 1)]->screen_position().x;
    page->set_screen_position({x + page_pixels(ScrollView1), page->screen_position().y});
  }
}

// Moves nothing: it hides the single view, which InsertDefaultItens switched on for the build, so
// the board opens on the grid.
void classroomObjs::realinhaFotos() { set_active(ScrollView1, false); }

void classroomObjs::ChamaFoto(int i) {
  click1view();
  log("<quillo>TOTAL=" + std::to_string(qtd_fotos));
  log("<quillo>CLIQUEI EM " + std::to_string(i));
  // Spreads the pages evenly over the scroll range 0 to 1: page 3 of 9 is 2 / 8 = 0.25. A lone
  // page would divide by zero and takes 0.
  float p = qtd_fotos > 1 ? std::min(1.f, static_cast<float>(i - 1) / static_cast<float>(qtd_fotos - 1)) : 0.f;
  log("<quillo>==>" + std::to_string(p));
  if (ScrollView1 && ScrollView1->scroll) ScrollView1->scroll->normalized.x = p;
  // Opening a word says it once, as a picture dictionary does; an own recording may still be
  // loading, so the page waits a little for it.
  single_at_ = i;
  autoplay_page_ = i >= 1 && i <= qtd_fotos ? i : 0;
  autoplay_wait_ = 0;
  if (autoplay_page_ > 0 && sources[static_cast<size_t>(i)].has_sound()) say_word(i);
}

// Exactly one of the two views is active at a time, and its button is the one that leads to the
// other. single_shown, turn_pages and show_page_dots rely on this active state to know which view
// the child sees.
void classroomObjs::click1view() {
  set_active(ScrollView1, true);
  set_active(ScrollView2, false);
  set_active(BtnSolo, false);
  set_active(BtnGrid, true);
}

void classroomObjs::click4View() {
  set_active(ScrollView2, true);
  set_active(ScrollView1, false);
  set_active(BtnSolo, true);
  set_active(BtnGrid, false);
}

void classroomObjs::PlaySom(int a) {
  log("RECEBI A=" + std::to_string(a));
  if (a < 1 || a >= kSlots) return;
  SoundSource& s = sources[static_cast<size_t>(a)];
  // Returns before the pending wait is cleared, so a tap on the speaker while the recording still
  // loads does not cancel the word being said when it arrives.
  if (!s.has_sound()) return;
  autoplay_page_ = 0;
  if (!fotos[static_cast<size_t>(a)]) {
    services().sound->play(*s.clip);
    return;
  }
  say_word(a);
}

// The path is taken by value because the coroutine goes on after the caller has returned. The clip
// reaches sources only if it loaded well; otherwise the speaker is dimmed as for an item without a
// recording.
Step classroomObjs::StartAudio(std::string filePath, int i) {
  std::shared_ptr<SoundClip> clip = services().sound->load("file://" + filePath);
  while (!clip->finished()) co_await next_frame();
  if (!clip->ok()) {
    log("<quillo>recording missing or unreadable: " + filePath);
    if (View* page = fotos[static_cast<size_t>(i)]) dim(page->child(2));
    co_return;
  }
  log("<quillo>#$#$# AUDIO LOADED +> " + clip->name());
  sources[static_cast<size_t>(i)].clip = clip;
}

// Returns nothing for a file that is missing, unreadable or not decodable, and logs the reason for
// the last two.
std::optional<Picture> classroomObjs::LoadTexture(const std::string& FilePath) {
  log("<quillo>Test file : " + FilePath);
  const Files& f = *services().files;
  if (!f.exists(FilePath)) return std::nullopt;
  log("<quillo>FILE EXISTS!");
  std::string error;
  auto bytes = f.read(FilePath, &error);
  if (!bytes) {
    log("<quillo>cannot read " + FilePath + ": " + error);
    return std::nullopt;
  }
  auto pic = decode_picture(*bytes, &error);
  if (!pic) log("<quillo>cannot decode " + FilePath + ": " + error);
  return pic;
}

// Does not return null: any failure gives the placeholder. Every photo is cut to the same 600 ×
// 600 size, whether it is for a tile, a page or the form's preview.
std::shared_ptr<const Picture> classroomObjs::LoadNewSprite(const std::string& FilePath) {
  log("<quillo>1) " + FilePath);
  auto pic = LoadTexture(FilePath);
  if (!pic) return placeholder_picture();
  return std::make_shared<const Picture>(ResampleAndCrop(*pic, 600, 600));
}

void classroomObjs::ChangeSAVEData(std::string scene) {
  DataModel& m = DataModel::instance();
  log("Vou atualizar o mv_feitas: " + std::to_string(m.mv_feitas));
  if (id >= 0 && id <= 27) {
    // A reference into the DataModel, so the added time is in place before Save runs below. A
    // category whose time is still zero is counted in mv_feitas first.
    int32_t& T = m.mv_tempo(id);
    if (T == 0) m.mv_feitas += 1;
    T += Functions ? Functions->MeuTimer : 0;
  }
  if (Functions) {
    Functions->ChangeTimer();
    Functions->Save(scene);
  } else {
    // Without a record service nothing can be saved, but the child can still leave the board.
    open_scene(scene);
  }
}

void classroomObjs::GotoVocabulary() {
  set_active(loading, true);
  ChangeSAVEData("myvocabulary");
}

void classroomObjs::GotoMenu() {
  set_active(loading, true);
  ChangeSAVEData("menu");
}

// ---- The add-item form.

void classroomObjs::ShowForm() {
  form_message("");
  // CancelForm does not stop a recording, so the form may be opened again while one runs. Its "tap
  // to stop" label must then stay.
  if (AudioFile == 0) show_record_label(kRecordIdle);
  set_active(pop_form, true);
}

View* classroomObjs::form_part(const char* name) const { return pop_form ? pop_form->find(name) : nullptr; }

// An empty text only clears the form's line, leaves the status line as it is and makes no sound.
// Any other text is treated as a problem, with a sound and a shake.
void classroomObjs::form_message(const std::string& t) {
  if (!t.empty()) status(t);
  set_text(form_part("aviso"), t);
  if (t.empty()) return;
  play_ui_sound(*this, UiSound::try_again);
  if (View* aviso = form_part("aviso")) play_motion(*aviso, Motion::shake);
}

void classroomObjs::show_record_label(const std::string& t) { set_text(form_part("gravar/rotulo"), t); }

// Only hides the form. The chosen photo, its angle and the recording stay in their members and are
// there when it is shown again.
void classroomObjs::CancelForm() { set_active(pop_form, false); }

void classroomObjs::Additem() { OpenCamera(); }

void classroomObjs::OpenCamera() {
  log("<quillo>Clicked camera");
  status("Abri a camera e setei o Listener...");
  log("<quillo>Device ANDROID!");
  // Set before the picker opens, so that an answer arriving during open() is not overwritten and
  // the flag left standing.
  picker_open_ = true;
  services().picker->open(callback("image picker answer", [this](const PickResult& r) {
    picker_open_ = false;
    switch (r.kind) {
      case PickResult::Kind::picked: OnImageSelect(r.path, r.orientation); break;
      case PickResult::Kind::error: OnError(r.error); break;
      case PickResult::Kind::cancelled: log("<quillo>image picker closed without a picture"); break;
    }
  }));
}

void classroomObjs::OnImageSelect(const std::string& imgPath, int orientation) {
  log("<quillo>Peguei imagem..." + imgPath + " >>> " + orientation_name(orientation));
  const int before = ultima_rotacao;
  // Has to be set before CopyFile, which turns the preview by this angle.
  ultima_rotacao = rotation_for_orientation(orientation);
  // A picture that could not be used keeps the pending photo and its angle together.
  if (!CopyFile(imgPath, "")) ultima_rotacao = before;
}

void classroomObjs::OnError(const std::string& errorMsg) {
  log(std::string("<quillo>") + kPickerErrorPrefix + errorMsg);
  // The picker's own words stay on the status line; the child reads what happened.
  form_message(kPickerNotOpened);
  // form_message writes its text to the status line as well, so this call has to follow it.
  status(kPickerErrorPrefix + errorMsg);
}

bool classroomObjs::CopyFile(const std::string& fileName, const std::string& /*name*/) {
  log("<quillo>COPY FILE INICIADO...");
  Files& f = *services().files;
  const std::string base = media_name("userImg_", *services().device, [this](const std::string& b) { return media_taken(b); });
  if (base.empty()) {
    form_message(kPhotoNotSaved);
    return false;
  }
  const std::string small = data_file(base, ".jpg");
  const std::string large = data_file(base, "_GD.jpg");
  log("<quillo> " + fileName + "<>" + small);
  log("<quillo>2) file Name >" + base);
  log("<quillo> INICIO DA OTIMIZACAO DAS IMGS...");
  log("<quillo> IMG=>" + small);
  // Decoded on the picker's worker when the answer came from it.
  const bool taken = take_picked_photo(*services().picker, fileName, {
      "<quillo>the chosen picture cannot be used: ",
      "<quillo>the photo files could not be written: ",
      [this](const std::string& line) { log(line); },
      [this](const std::string& message) { form_message(message); },
      [&](const Picture& photo, std::string* error) {
        return import_photo(f, photo, small, large, error) == ImportOutcome::ok;
      }}) != nullptr;
  if (!taken) return false;
  InitMyFile = base;
  set_text(form_part("foto/label"), "Trocar foto\nChange photo");
  form_message("");
  // The form shows the photo as its tile will show it.
  if (View* preview = form_part("previa/imagem")) {
    if (!preview->image) preview->image.emplace();
    preview->image->emoji.clear();
    // Goes through the same load and crop as a tile, from the file just written.
    preview->image->pixels = LoadNewSprite(small);
    preview->rotation = static_cast<float>(ultima_rotacao);
  }
  return true;
}

void classroomObjs::SaveMic() {
  if (AudioFile == 1) {
    log("<quillo>STOP");
    StopMic();
    AudioFile = 0;
  } else {
    log("<quillo>REC");
    RecordMic();
    // start() may have failed inside RecordMic, so the state changes only if the microphone really
    // runs. Playback is locked meanwhile and given back by MyAnalyzer.
    if (services().microphone->recording()) {
      AudioFile = 1;
      set_interactable(form_part("ouvir"), false);
    }
  }
}

void classroomObjs::RecordMic() {
  std::string error = "no microphone";
  if (!services().microphone->start(kRecordSeconds, kRecordRate, &error)) {
    log("<quillo>microphone: " + error);
    form_message("Nenhum microfone encontrado · No microphone found");
    return;
  }
  set_text(text_record, "Recording... Click to stop");
  show_record_label("Gravando… toque para parar\nRecording… tap to stop");
  // A fresh detector and a count of zero go together: the new recording fills the buffer from its
  // start, and an old count would make Update skip its first samples.
  meter_ = VoiceDetector(kRecordRate);
  meter_fed_ = 0;
  set_active(form_part("gravar/medidor"), true);
  if (View* g = form_part("gravar")) play_motion(*g, Motion::pulse);
}

// The order is fixed: stop, take the samples, let MyAnalyzer save them, then choose the label by
// whether a recording exists. AudioFile is left to the callers, SaveMic and OkForm, which both set
// it to 0 afterwards.
void classroomObjs::StopMic() {
  services().microphone->stop();
  myClip = services().microphone->buffer();
  set_text(text_record, "Recording Done!");
  set_active(form_part("gravar/medidor"), false);
  if (View* g = form_part("gravar")) stop_motion(*g);
  MyAnalyzer();
  show_record_label(InitMyAudio ? "✔ Gravado! · Recorded!\nGravar de novo · Record again"
                                : std::string(kRecordIdle));
}

// Writes myClip as a WAV file under an unused name. If that fails, InitMyAudio keeps an earlier
// recording, and the listen button is enabled only if there is one.
void classroomObjs::MyAnalyzer() {
  const std::string base =
      media_name("userAudio_", *services().device, [this](const std::string& b) { return media_taken(b); });
  std::string error = "no free name";
  if (base.empty() || save_wav(*services().files, services().files->data_dir(), base, myClip, &error).empty()) {
    log("<quillo>the recording could not be written: " + error);
    form_message("Não foi possível guardar a gravação · The recording could not be saved");
    set_interactable(form_part("ouvir"), InitMyAudio.has_value());
    return;
  }
  InitMyAudio = base;
  form_message("");
  set_interactable(form_part("ouvir"), true);
}

Step classroomObjs::OuvirGravacao() {
  if (AudioFile == 1 || !InitMyAudio) co_return;
  // The path is copied before the first wait, because a new recording may change InitMyAudio while
  // the clip loads.
  const std::string path = data_file(*InitMyAudio, ".wav");
  std::shared_ptr<SoundClip> clip = services().sound->load("file://" + path);
  while (!clip->finished()) co_await next_frame();
  if (!clip->ok() || !services().sound->play(*clip)) {
    log("<quillo>recording missing or unreadable: " + path);
    form_message("Não foi possível tocar a gravação · The recording could not be played");
    co_return;
  }
  View* ouvir = form_part("ouvir");
  if (!ouvir) co_return;
  play_motion(*ouvir, Motion::pulse);
  // Keeps the pulse going for the clip's length, with 0.6 s as the least for a very short sound or
  // one of unknown length.
  co_await seconds(static_cast<float>(std::max(0.6, clip->seconds())));
  stop_motion(*ouvir);
}

void classroomObjs::OkForm() {
  log("<quillo> OK FORM CLICKED!");
  // Each way out below that does not reopen the scene has to switch this off again, or the form
  // would stay behind the loading view.
  set_active(loading, true);
  // The form closes once the word is stored; until then it keeps what the child chose and says
  // on itself what went wrong.
  // A recording still running (or full and never stopped) is finished as the stop control does.
  if (AudioFile == 1) {
    log("<quillo>STOP");
    StopMic();
    AudioFile = 0;
  }
  DataModel& m = DataModel::instance();
  // Takes the typed input if the view has one, else its plain text, else an empty string. An empty
  // word is accepted; only the photo is required.
  if (text_form) InitMyText = text_form->input ? text_form->input->text : (text_form->text ? text_form->text->text : "");
  log("<quillo>VOU INSERIR NO ARRAY =>" + InitMyFile + "< TEXTO=" + InitMyText);
  log(shown(m.PlayerCards_Array));
  if (InitMyFile.empty()) {
    log("<quillo>NADA GRAVADO <<<<<<<<<<<<<<");
    set_active(loading, false);
    form_message("Escolha uma foto primeiro · Choose a photo first");
    return;
  }
  auto refuse = [&](const std::string& why) {
    set_active(loading, false);
    form_message(why);
    if (Functions) Functions->ShowMsg(why);
  };
  if (list_damaged_) {
    refuse("Seus itens não puderam ser lidos; nada foi alterado · Your items could not be read; nothing was changed");
    return;
  }
  // With 98 words and the add tile all 99 usable slots are taken, so one more item could not be
  // shown.
  if (static_cast<int>(GlobalArr.size()) >= kMaxBoardItems) {
    refuse("Esta categoria já tem 98 itens · This category already has 98 items");
    return;
  }
  MyClass item;
  item.id = id;
  item.imagem = InitMyFile;
  item.texto = InitMyText;
  // An empty name means no recording; InsereFoto then dims the speaker on the item's page.
  item.audio = InitMyAudio.value_or("");
  item.rotacao = std::to_string(ultima_rotacao);
  std::string error;
  // A copy of the list before the word is appended, put back below if the record cannot be saved.
  // Without it a second OK would add the word twice.
  const Text stored = m.PlayerCards_Array;
  if (!append_own_item(m.PlayerCards_Array, item, [this](const std::string& l) { log(l); }, &error)) {
    refuse("Seus itens não puderam ser lidos; nada foi alterado · Your items could not be read; nothing was changed");
    return;
  }
  if (Functions) {
    Functions->Save("");
    if (!Functions->last_save_ok) {
      // The record still holds the list without the word: so does the board, and the message
      // box the record service shows stays until the child closes it. The form keeps the word
      // for another OK once there is room.
      m.PlayerCards_Array = stored;
      set_active(loading, false);
      form_message("A palavra não foi guardada · The word was not saved");
      return;
    }
  }
  set_active(pop_form, false);
  // Held in a static member because reopening the scene starts a new board, whose Start reads the
  // name and opens the word's page.
  open_on_added_ = InitMyFile;
  open_scene("classroomObjects");
}

}  // namespace quillo
