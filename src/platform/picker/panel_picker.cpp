/*
 * Lets the user pick a picture from a folder, through a panel built in the current scene or by
 * dropping a file on the window. open() stores the callback and shows the panel; a tap or drop()
 * goes through finish(), which hides the panel and starts the decoder. The callback stays in done_
 * until poll() finds the decoded result, so poll() has to be called regularly. Other results are
 * answered straight from finish(), while close() gives the request up without an answer.
 * Thumbnails are filled in by a scene step while the panel is visible.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/picker/picker.h"
#include "platform/picker/thumbnails.h"
#include "platform/picture/picture.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/step.h"
#include "platform/scene/view.h"

namespace fs = std::filesystem;

namespace quillo {

namespace {

constexpr const char* kPanelName = "image_picker_panel";

// Compares without regard to case, so "FOTO.JPG" passes. The unsigned char matters: std::tolower
// is undefined for negative char values.
bool is_picture_name(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

std::unique_ptr<View> box(const std::string& name, Vec2 pos, Vec2 size, Color color, float radius) {
  auto v = std::make_unique<View>(name);
  v->position = pos;
  v->size = size;
  v->image.emplace();
  v->image->color = color;
  v->image->radius = radius;
  return v;
}

// The zero stretch makes the text fill its parent; open() resets it for the title, which has its
// own anchor and size.
std::unique_ptr<View> label(const std::string& name, const std::string& text, float size, Color color) {
  auto v = std::make_unique<View>(name);
  v->stretch = std::array<float, 4>{0, 0, 0, 0};
  v->text.emplace();
  v->text->text = text;
  v->text->size = size;
  v->text->color = color;
  v->text->bold = true;
  return v;
}

// Puts each thumbnail in its place as the worker makes it; a picture that gives none is left out.
Step fill_thumbnails(ThumbnailCache& cache, Log* log, ViewRef panel, std::vector<std::pair<ViewRef, std::string>> waiting) {
  // Looks once a frame and ends when no thumbnail is waiting or the panel is gone or hidden. The
  // cache and the log are not copied, so both must outlive this step.
  while (!waiting.empty()) {
    co_await next_frame();
    if (!panel || !panel->active_in_hierarchy()) co_return;
    std::erase_if(waiting, [&](const std::pair<ViewRef, std::string>& w) {
      View* v = w.first.get();
      // The view went away meanwhile, so there is nothing left to fill.
      if (!v) return true;
      if (auto pic = cache.find(w.second)) {
        v->image->pixels = std::move(pic);
        return true;
      }
      if (auto why = cache.failure(w.second)) {
        if (log) log->line("picker: " + w.second + " is left out (" + *why + ")");
        if (Scene* s = v->scene()) s->destroy_view(*v);
        return true;
      }
      // Reached in each frame in which the cache has neither picture nor failure, so request()
      // must bear being repeated for the same file.
      cache.request(w.second);  // pushed out of the cache meanwhile
      return false;
    });
  }
}

}  // namespace

PanelImagePicker::PanelImagePicker(std::string folder, Log* log, PickDecoder::Decode decode)
    : folder_(std::move(folder)), log_(log), decoder_(std::move(decode)), thumbs_(std::make_unique<ThumbnailCache>()) {}

PanelImagePicker::~PanelImagePicker() = default;

// The first non-empty source wins: override, setting, XDG_PICTURES_DIR, then HOME, where /home/ana
// gives /home/ana/Pictures. The last resort is relative to the working directory.
std::string pictures_folder(const std::string& override_dir, const std::string& setting_value) {
  if (!override_dir.empty()) return override_dir;
  if (!setting_value.empty()) return setting_value;
  if (const char* x = std::getenv("XDG_PICTURES_DIR"); x && *x) return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/Pictures";
  return "Pictures";
}

std::vector<std::string> PanelImagePicker::pictures(size_t limit) const {
  // Newest first, as a phone's gallery shows them.
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  // Subfolders are not entered. A folder that cannot be opened gives an empty list, and
  // increment() clears `ec` when it succeeds, so one unreadable entry does not end the listing.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !is_picture_name(it->path())) continue;
    found.push_back({it->last_write_time(ec), it->path().string()});
  }
  // The whole folder is sorted before the limit applies, since directory order is unspecified.
  // Equal times fall back to the path, which keeps the order the same between openings.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  std::vector<std::string> out;
  for (size_t k = 0; k < found.size() && k < limit; ++k) out.push_back(found[k].second);
  return out;
}

// Hides the panel but does not destroy it, because finish() can run inside the tap handler of one
// of its buttons. Hiding also ends fill_thumbnails().
void PanelImagePicker::hide_panel() {
  if (!engine_ || !engine_->scene()) return;
  if (View* p = panel_.get()) p->set_active(false);
}

void PanelImagePicker::finish(PickResult r) {
  hide_panel();
  // A picked file is decoded on the worker; poll() hands the answer on when it is done.
  if (r.kind == PickResult::Kind::picked) {
    decoder_.start(std::move(r));
    return;
  }
  decoder_.drop();
  // Emptied before the call, so that a callback which opens the picker again does not have its new
  // request cleared afterwards.
  Done d = std::move(done_);
  done_ = nullptr;
  if (d) hand_on(d, r);
}

void PanelImagePicker::poll() {
  auto r = decoder_.take();
  if (!r) return;
  Done d = std::move(done_);
  done_ = nullptr;
  if (d) hand_on(d, *r);
}

void PanelImagePicker::close() {
  done_ = nullptr;
  decoder_.drop();
  hide_panel();
}

// Needs an open request with no decoding under way; otherwise a second file could take the place
// of the one already chosen.
void PanelImagePicker::drop(const std::string& path) {
  if (!done_ || decoder_.busy()) {
    if (log_) log_->line("picker: a file was dropped while no picture is asked for; ignored");
    return;
  }
  PickResult r;
  r.kind = PickResult::Kind::picked;
  r.path = path;
  r.orientation = picture_orientation(path);
  finish(std::move(r));
}

void PanelImagePicker::open(Done done) {
  // A request still open is replaced and its callback is not called. The new one is stored before
  // the canvas check, so that finish() can answer it with the error.
  done_ = std::move(done);
  decoder_.drop();  // a picture still being decoded was for the request this one replaces
  Scene* scene = engine_ ? engine_->scene() : nullptr;
  View* canvas = scene ? scene->main_canvas() : nullptr;
  if (!canvas) {
    finish(PickResult{PickResult::Kind::error, {}, 0, "the picture panel cannot be shown"});
    return;
  }
  // An earlier panel of this screen is hidden, not in use: it is replaced. (It is never removed
  // from inside its own tap handler.)
  if (View* old = panel_.get(); old && old->scene() == scene) scene->destroy_view(*old);

  auto panel = std::make_unique<View>(kPanelName);
  panel->stretch = std::array<float, 4>{0, 0, 0, 0};
  panel->blocks_input = true;
  panel->image.emplace();
  panel->image->color = Color::hex(0x22223B, 0xCC);
  const Vec2 canvas_size = scene->canvas_size();
  // The card leaves 260 units of the canvas height free: a height of 1600 gives 1340, and from
  // 2160 up it stays at 1900.
  const float card_h = std::min(1900.f, canvas_size.y - 260);
  View* card = panel->add_child(box("card", {0, 0}, {1400, card_h}, Color::hex(0xFFFFFF), 48));
  card->image->shadow = true;
  auto title = label("title", "Escolha uma foto · Choose a photo", 64, Color::hex(0x1F3A93));
  title->stretch.reset();
  title->anchor = {0.5f, 1};
  title->pivot = {0.5f, 1};
  title->position = {0, -40};
  title->size = {1300, 110};
  card->add_child(std::move(title));

  const auto files = pictures(kShown);
  auto list = std::make_unique<View>("lista");
  list->stretch = std::array<float, 4>{40, 240, 40, 170};
  list->scroll.emplace();
  auto content = std::make_unique<View>("thumbs");
  const int columns = 4;
  const float cell = 300, gap = 20;
  // Rounds up: 9 files in 4 columns make 3 rows, and 3 * 320 + 20 gives a content height of 980.
  // With no files the minimum of 200 leaves room for the message.
  const size_t rows = (files.size() + columns - 1) / columns;
  content->size = {1320, std::max(200.f, static_cast<float>(rows) * (cell + gap) + gap)};
  content->arrange.emplace();
  content->arrange->kind = ArrangeFacet::Kind::grid;
  content->arrange->columns = columns;
  content->arrange->cell = {cell, cell};
  content->arrange->spacing = gap;
  content->arrange->padding = gap;
  // Thumbnails come from the cache or, in the panel's order, from its worker: the panel shows
  // at once and fills in.
  std::vector<std::pair<View*, std::string>> waiting;
  for (const auto& f : files) {
    auto thumb = box(fs::path(f).filename().string(), {0, 0}, {cell, cell}, Color::hex(0xFFFFFF), 24);
    thumb->image->pixels = thumbs_->find(f);
    if (!thumb->image->pixels) thumbs_->request(f);
    thumb->button.emplace();
    // `f` is captured by value, as the list of files is gone by the time of a tap. The orientation
    // is read only for the picture chosen.
    thumb->button->on_tap.connect([this, f] {
      PickResult r;
      r.kind = PickResult::Kind::picked;
      r.path = f;
      r.orientation = picture_orientation(f);
      finish(std::move(r));
    });
    View* added = content->add_child(std::move(thumb));
    if (!added->image->pixels) waiting.emplace_back(added, f);
  }
  if (content->child_count() == 0) {
    auto none = label("vazio", "Nenhuma foto em " + folder_ + "\nNo pictures in " + folder_ +
                                   "\n(arraste uma foto para a janela · drop a picture on the window)", 44, Color::hex(0x22223B));
    none->text->bold = false;
    content->add_child(std::move(none));
  }
  list->add_child(std::move(content));
  card->add_child(std::move(list));

  auto cancel = box("cancelar", {0, 40}, {560, 160}, Color::hex(0x7A7F8C), 80);
  cancel->anchor = {0.5f, 0};
  cancel->pivot = {0.5f, 0};
  cancel->button.emplace();
  cancel->button->on_tap.connect([this] { finish(PickResult{}); });
  cancel->add_child(label("label", "Cancelar · Cancel", 56, Color::hex(0xFFFFFF)));
  card->add_child(std::move(cancel));
  // The canvas owns the panel from here on; panel_ only refers to it, and the next open() uses it
  // to find and replace the old one.
  panel_ = canvas->add_child(std::move(panel));
  if (!waiting.empty()) {
    // The raw pointers become ViewRefs because the step runs over later frames, in which a
    // thumbnail's view may be destroyed.
    std::vector<std::pair<ViewRef, std::string>> refs(waiting.begin(), waiting.end());
    scene->steps().start(fill_thumbnails(*thumbs_, log_, panel_, std::move(refs)), nullptr);
  }
}

}  // namespace quillo
