// The user item list and the board list of a category.
#include <gtest/gtest.h>

#include <set>

#include "platform/device/device.h"
#include "vocabulary/store.h"

namespace quillo {
namespace {

const LogLine quiet = [](const std::string&) {};

// Builds n built-in cards with the images "c0", "c1" and so on. They carry no id or tipo, and n =
// 0 gives an empty array, not null.
nlohmann::json cards(int n) {
  auto a = nlohmann::json::array();
  for (int k = 0; k < n; ++k) a.push_back({{"imagem", "c" + std::to_string(k)}, {"texto", "w"}, {"audio", "s"}});
  return a;
}

// The category c goes into id, so two items of one category share an id. It is no unique key. tipo
// is not set here.
MyClass item(int c, const std::string& img, const std::string& audio = "") {
  MyClass m;
  m.id = c;
  m.imagem = img;
  m.texto = "word " + img;
  m.audio = audio;
  m.rotacao = "0";
  return m;
}

std::vector<std::string> images(const BoardList& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries) out.push_back(e.imagem);
  return out;
}

TEST(ItemStore, OwnItemsFollowTheCardsOfTheirOwnCategoryInTheOrderOfAdding) {
  Text list = std::string();
  ASSERT_TRUE(append_own_item(list, item(3, "a"), quiet));
  ASSERT_TRUE(append_own_item(list, item(3, "b"), quiet));
  ASSERT_TRUE(append_own_item(list, item(0, "z"), quiet));
  auto stored = JsonHelper::FromJson(*list);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  // The stored order is the order of adding across categories, so z of category 0 comes third.
  EXPECT_EQ((*stored)[2].imagem, "z");

  // Both cards come first, then a and b; z has id 0 and is filtered out.
  EXPECT_EQ(images(compose_board_list(cards(2), list, 3, quiet)), (std::vector<std::string>{"c0", "c1", "a", "b"}));
  const auto zero = compose_board_list(cards(1), list, 0, quiet);
  EXPECT_EQ(images(zero), (std::vector<std::string>{"c0", "z"}));
  EXPECT_EQ(zero.entries[0].tipo, "0");
  // A card's id is absent, while an own item of category 0 has an id equal to 0. Code that tells
  // them apart must test for presence, not for a nonzero value.
  EXPECT_FALSE(zero.entries[0].id);
  EXPECT_EQ(zero.entries[1].tipo, "1");
  EXPECT_EQ(zero.entries[1].id, 0);
  // An empty list and one with no value both mean that there are no own items, and the cards still
  // show.
  EXPECT_EQ(images(compose_board_list(cards(2), std::string(), 3, quiet)), (std::vector<std::string>{"c0", "c1"}));
  EXPECT_EQ(images(compose_board_list(cards(2), std::nullopt, 3, quiet)), (std::vector<std::string>{"c0", "c1"}));
}

TEST(ItemStore, TheFirstAppendWritesOneIndentedItemWithItsMembersInOrder) {
  Text list = std::string();
  ASSERT_TRUE(append_own_item(list, item(5, "userImg_1"), quiet));
  // The whole text is compared, so the four-space indent and the member order are part of the
  // format.
  EXPECT_EQ(*list,
            "{\n    \"Items\": [\n        {\n            \"id\": 5,\n            \"tipo\": \"1\",\n"
            "            \"imagem\": \"userImg_1\",\n            \"texto\": \"word userImg_1\",\n"
            "            \"audio\": \"\",\n            \"rotacao\": \"0\"\n        }\n    ]\n}");
}

TEST(ItemStore, AListWithAnyWhitespaceReadsAsTheIndentedOne) {
  // The raw string holds JSON escapes: \" and \n become a real quote and line break only once
  // parsed.
  const std::string compact =
      R"({"Items":[{"id":2,"tipo":"1","imagem":"p","texto":"a \"cat\"\nnew","audio":"v","rotacao":"-90"}]})";
  auto a = JsonHelper::FromJson(compact);
  ASSERT_TRUE(a);
  auto b = JsonHelper::FromJson(JsonHelper::ToJson(*a, true));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 1u);
  EXPECT_EQ((*b)[0].texto, "a \"cat\"\nnew");
  EXPECT_EQ((*b)[0].rotacao, "-90");
  EXPECT_EQ(JsonHelper::ToJson(*a, false), JsonHelper::ToJson(*b, false));
}

// An item stored without an angle is unturned, and the next append writes that angle back.
TEST(ItemStore, AnItemWithoutAnAngleReadsAsZeroAndIsWrittenBackSo) {
  // The angle may be left out, null or an empty string; each variant is spliced in after audio.
  for (const std::string member : {"", R"(,"rotacao":null)", R"(,"rotacao":"")"}) {
    Text list = R"({"Items":[{"id":1,"tipo":"1","imagem":"old","texto":"t","audio":"")" + member + "}]}";
    auto read = JsonHelper::FromJson(*list);
    ASSERT_TRUE(read) << member;
    EXPECT_EQ((*read)[0].rotacao, "0") << member;
    EXPECT_EQ(*compose_board_list(cards(0), list, 1, quiet).entries[0].rotacao, "0") << member;
    ASSERT_TRUE(append_own_item(list, item(1, "new"), quiet));
    // The append must rewrite the old item too. The searched text has a space after the colon, as
    // the indented form does.
    EXPECT_EQ(list->find(R"("rotacao": "")"), std::string::npos) << *list;
    EXPECT_EQ((*JsonHelper::FromJson(*list))[0].rotacao, "0") << member;
  }
}

TEST(ItemStore, ADamagedListIsNeitherShownNorOverwritten) {
  // In turn: cut off, an array at the top, no Items member, an id stored as text, and no JSON at
  // all.
  for (const std::string bad : {"{\"Items\": [", "[1, 2]", "{\"Things\": []}", "{\"Items\": [{\"id\": \"3\"}]}", "not json"}) {
    Text list = bad;
    const auto board = compose_board_list(cards(2), list, 3, quiet);
    EXPECT_TRUE(board.list_damaged) << bad;
    // Only the own items are withheld; both cards stay on the board.
    EXPECT_EQ(board.entries.size(), 2u) << bad;
    std::string error;
    EXPECT_FALSE(append_own_item(list, item(3, "x"), quiet, &error)) << bad;
    EXPECT_EQ(*list, bad);
    EXPECT_FALSE(error.empty());
  }
}

// Hands out the given numbers in order and records the bounds of each request. One draw too many
// makes at() throw, so an unexpected redraw fails the test.
struct NumberDevice : FixedDevice {
  explicit NumberDevice(Date d, std::vector<int> n) : FixedDevice(d), numbers(std::move(n)) {}
  int random_int(int lo, int hi) override {
    ranges.insert({lo, hi});
    return numbers.at(next++);
  }
  std::vector<int> numbers;
  size_t next = 0;
  std::set<std::pair<int, int>> ranges;
};

TEST(MediaNames, DateWithoutLeadingZerosThenANumberDrawnAgainWhileTaken) {
  // The first name uses up 123456. The second draws 123456 again, finds that name taken and goes
  // on to 777.
  NumberDevice d({2019, 3, 5}, {123456, 123456, 777});
  EXPECT_EQ(media_name("userImg_", d, {}), "userImg_201935123456");
  // 2019-1-11 and 2019-11-1 both read 2019111: a name already in the data folder is drawn again.
  EXPECT_EQ(media_name("userAudio_", d, [](const std::string& n) { return n == "userAudio_201935123456"; }),
            "userAudio_201935777");
  // A set keeps equal pairs once, so this single entry shows that all three draws asked for the
  // same bounds.
  EXPECT_EQ(d.ranges, (std::set<std::pair<int, int>>{{10001, 1005255}}));
}

TEST(MediaNames, AnglesForThePickerOrientationCodes) {
  // The index is the orientation code: 1 gives 180, 2 gives -90, 3 gives 90, and the other codes
  // tested give 0.
  const int angle[] = {0, 180, -90, 90, 0, 0, 0, 0};
  for (int code = 0; code < 8; ++code) EXPECT_EQ(rotation_for_orientation(code), angle[code]) << code;
}

}  // namespace
}  // namespace quillo
