// Pointer events on any view: down, up, begin_drag, drag, end_drag and drop, bound from the
// document and routed from the view under the finger up through its parents.

#include <gtest/gtest.h>

#include "engine/doc_fixture.h"

namespace quillo {
namespace {

using testing::DocScene;

class Dragger : public Component {
 public:
  std::vector<std::string> heard;
  Vec2 moved;
  int drags = 0;

  void Down() { hear("down"); }
  void Up() { hear("up"); }
  void TileUp() { hear("tile-up"); }
  void Tapped() { hear("tap"); }
  void BeginDrag() {
    hear("begin");
    event_view()->catches_pointer = false;  // let the drop land on what lies under it
  }
  void Drag() {
    ++drags;
    moved = moved + event()->delta;
    View* v = event_view();
    v->set_screen_position(v->screen_position() + event()->delta);
  }
  void EndDrag() {
    hear("end");
    event_view()->catches_pointer = true;
  }
  void Drop() { hear("drop " + event()->dragged->name); }

 private:
  void hear(const std::string& what) {
    const ViewEvent* e = event();
    heard.push_back(what + " on " + e->view->name + " hit " + (e->hit ? e->hit->name : std::string("-")));
  }
};

const char* kDoc = R"({ "scene": "a", "build_index": 0,
  "views": [ { "name": "Canvas", "canvas": true, "children": [
     { "name": "photo", "position": [0, 1000], "size": [800, 500], "image": {} },
     { "name": "sticker", "position": [0, 550], "size": [200, 200], "image": { "emoji": "⭐" } },
     { "name": "board", "position": [0, 0], "size": [1000, 300], "children": [
        { "name": "tile", "position": [-300, 0], "size": [200, 200], "button": {} },
        { "name": "other", "position": [300, 0], "size": [200, 200], "button": {} } ] },
     { "name": "list", "position": [0, -500], "size": [800, 400], "scroll": {}, "children": [
        { "name": "content", "size": [800, 1600], "children": [
           { "name": "card", "position": [0, 700], "size": [300, 200], "image": {} },
           { "name": "row", "position": [0, 500], "size": [700, 200], "button": {} } ] } ] },
     { "name": "pages", "position": [0, -1000], "size": [600, 400],
       "scroll": { "horizontal": true, "vertical": false, "position": [0, 1], "paged": true },
       "children": [ { "name": "strip", "size": [1800, 400], "button": {} } ] },
     { "name": "dd", "position": [0, 300], "size": [600, 100], "dropdown": { "options": ["a", "b", "c", "d"] } } ] } ],
  "components": [ { "type": "Dragger", "id": "d", "on": "Canvas" } ],
  "bindings": [
     { "view": "Canvas/sticker", "event": "begin_drag", "call": "d.BeginDrag" },
     { "view": "Canvas/sticker", "event": "drag", "call": "d.Drag" },
     { "view": "Canvas/sticker", "event": "end_drag", "call": "d.EndDrag" },
     { "view": "Canvas/photo", "event": "drop", "call": "d.Drop" },
     { "view": "Canvas/board", "event": "down", "call": "d.Down" },
     { "view": "Canvas/board", "event": "up", "call": "d.Up" },
     { "view": "Canvas/board/tile", "event": "up", "call": "d.TileUp" },
     { "view": "Canvas/board/other", "call": "d.Tapped" },
     { "view": "Canvas/list/content/card", "event": "drag", "call": "d.Drag" } ] })";

void register_dragger(Registry& r) {
  r.add<Dragger>("Dragger").op("Down", &Dragger::Down).op("Up", &Dragger::Up).op("TileUp", &Dragger::TileUp).op("Tapped", &Dragger::Tapped)
      .op("BeginDrag", &Dragger::BeginDrag).op("Drag", &Dragger::Drag).op("EndDrag", &Dragger::EndDrag)
      .op("Drop", &Dragger::Drop);
}

TEST(PointerEvents, GoToTheViewUnderTheFingerThenUpThroughItsParents) {
  DocScene s(kDoc, register_dragger);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  auto& d = s.component<Dragger>("d");
  // The tile takes "up" itself; "down" it has not, so the board gets it, knowing the tile was hit.
  s.tap(s.view("Canvas/board/tile"));
  EXPECT_EQ(d.heard, (std::vector<std::string>{"down on board hit tile", "tile-up on tile hit tile"}));
  d.heard.clear();
  s.tap(s.view("Canvas/board/other"));
  // A tap comes after "up", and its operation learns the tapped control.
  EXPECT_EQ(d.heard, (std::vector<std::string>{"down on board hit other", "up on board hit other",
                                               "tap on other hit other"}));
}

TEST(PointerEvents, ADragMovesTheStickerAndDropsOnWhatLiesUnderIt) {
  DocScene s(kDoc, register_dragger);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  auto& d = s.component<Dragger>("d");
  View& sticker = s.view("Canvas/sticker");
  const Vec2 from = DocScene::centre(sticker);
  const Vec2 to = DocScene::centre(s.view("Canvas/photo"));
  s.drag(from, to - from, 10);
  EXPECT_EQ(d.heard, (std::vector<std::string>{"begin on sticker hit sticker", "drop sticker on photo hit photo",
                                               "end on sticker hit photo"}));
  // Every move reached the sticker, none lost to the drag threshold.
  EXPECT_EQ(d.drags, 10);
  EXPECT_NEAR(d.moved.x, (to - from).x, 1e-3);
  EXPECT_NEAR(d.moved.y, (to - from).y, 1e-3);
  EXPECT_NEAR(DocScene::centre(sticker).y, to.y, 0.5);
  EXPECT_EQ(s.engine().drag_target(), nullptr);

  // The same drag written by hand in a script.
  d.heard.clear();
  s.f->run("press sticker\nmove 0 -200\nmove 0 -150\nrelease");
  EXPECT_EQ(d.heard, (std::vector<std::string>{"begin on sticker hit -", "end on sticker hit -"}));
  EXPECT_THROW(s.f->run("move 0 10"), std::runtime_error);
}

TEST(PointerEvents, ADragThatStartsOnADraggableInsideAScrollViewMovesTheDraggable) {
  DocScene s(kDoc, register_dragger);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  auto& d = s.component<Dragger>("d");
  View& list = s.view("Canvas/list");
  const float before = list.scroll->normalized.y;
  s.drag(DocScene::centre(s.view("Canvas/list/content/card")), {0, 150});
  EXPECT_EQ(list.scroll->normalized.y, before);
  EXPECT_GT(d.drags, 0);
  // From a plain row the same drag scrolls the list.
  d.drags = 0;
  s.drag(DocScene::centre(s.view("Canvas/list/content/row")), {0, 150});
  EXPECT_LT(list.scroll->normalized.y, before);
  EXPECT_EQ(d.drags, 0);
}

TEST(PointerEvents, APagedScrollViewSettlesOnAWholePageAfterASwipe) {
  DocScene s(kDoc, register_dragger);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  View& pages = s.view("Canvas/pages");
  const float page_px = pages.screen_bounds().w;
  const Vec2 c = DocScene::centre(pages);
  struct Swipe {
    float by;    // share of a page, + to the right
    int frames;  // before the next swipe: a few leave it still settling
    float page;  // where it settles
  };
  // Three pages: a swipe turns one page, a short one springs back, none goes past the ends. A
  // swipe while it is still settling turns from where it is: from 1.75 back to 1, from 0.25 on to 1.
  for (const Swipe& w : {Swipe{-0.4f, 60, 1}, Swipe{-0.4f, 60, 2}, Swipe{-0.4f, 60, 2}, Swipe{0.1f, 60, 2},
                         Swipe{0.4f, 60, 1}, Swipe{0.4f, 60, 0}, Swipe{0.4f, 60, 0}, Swipe{-0.4f, 60, 1},
                         Swipe{-0.4f, 3, 2}, Swipe{0.4f, 60, 1}, Swipe{0.4f, 3, 0}, Swipe{-0.4f, 60, 1},
                         Swipe{-0.4f, 3, 2}, Swipe{0.1f, 60, 2}, Swipe{0.4f, 3, 1}, Swipe{0.1f, 60, 1}}) {
    const float from = pages.scroll->normalized.x * 2;
    s.drag(c, {w.by * page_px, 0}, 5);
    ASSERT_TRUE(pages.scroll->settle_to) << "swipe " << w.by << " from page " << from;
    EXPECT_FLOAT_EQ(pages.scroll->settle_to->x, w.page / 2) << "swipe " << w.by << " from page " << from;
    s.f->frames(w.frames);
    if (w.frames >= 60) {
      EXPECT_FLOAT_EQ(pages.scroll->normalized.x, w.page / 2) << "swipe " << w.by << " from page " << from;
    }
  }
}

TEST(PointerEvents, PickClosesTheListSoTheNextTapGoesToWhatIsUnderIt) {
  DocScene s(kDoc, register_dragger);
  ASSERT_TRUE(s.opened) << s.engine().last_error();
  auto& d = s.component<Dragger>("d");
  s.f->run("tap dd");
  ASSERT_NE(s.engine().open_dropdown(), nullptr);
  s.f->run("pick dd 2");
  EXPECT_EQ(s.engine().open_dropdown(), nullptr);
  EXPECT_EQ(s.view("Canvas/dd").dropdown->value, 2);
  s.tap(s.view("Canvas/board/other"));  // under where the list hung
  EXPECT_EQ(d.heard.size(), 3u);
}

}  // namespace
}  // namespace quillo
