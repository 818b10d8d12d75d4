// The guarded reader of server answers: the same documents as the library's reader, and none
// that nests deeper than the guard allows.

#include <gtest/gtest.h>

#include <string>

#include "platform/json/answer.h"

namespace quillo {
namespace {

using nlohmann::json;

std::string nested(int levels, const std::string& inside = "") {
  return std::string(static_cast<size_t>(levels), '[') + inside + std::string(static_cast<size_t>(levels), ']');
}

TEST(ParseAnswer, ReadsWhatTheLibraryReads) {
  const std::string docs[] = {
      R"([{"id":"1","data":"2024-05-01","window-to-the-world_completude_feito":"3"}])",
      R"([{"a":{"b":[1,2,{"c":[[],{}]}]},"d":null,"e":true,"f":-2.5e3,"g":18446744073709551615}])",
      R"({"email":"ana@quillo.test","name":"Ana","full_name":"Ana Souza"})",
      R"([["1","SP","São José","Rua A"],["2","RJ","Niterói","Rua B"]])",
      R"({"k":1,"k":2})",  // a repeated key keeps the last value, as the library does
      R"("Usuario nao encontrado!!!")",
      " [ 1 , \"\\u00e9\\ud83d\\ude00\" ] \n",
      "[]",
      "{}",
      "42",
      nested(64, "\"deepest\""),
  };
  for (const std::string& doc : docs) {
    std::string why = "unset";
    const json got = parse_answer(doc, why);
    EXPECT_EQ(why, "") << doc;
    EXPECT_EQ(got, json::parse(doc)) << doc;
  }
}

TEST(ParseAnswer, RefusesWhatIsNotJsonOrNestsTooDeep) {
  struct Case {
    std::string body;
    std::string why;
  };
  const Case cases[] = {
      {"", "not JSON"},
      {"[1,", "not JSON"},
      {"[1] trailing", "not JSON"},
      {R"({"a":})", "not JSON"},
      {"relatório salvo!", "not JSON"},
      {nested(65), "nests deeper than 64 levels"},
      {R"({"a":)" + nested(64) + "}", "nests deeper than 64 levels"},
      // Far deeper than any stack could walk: refused at the 65th level, not parsed whole.
      {std::string(4'000'000, '['), "nests deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    std::string why;
    const json got = parse_answer(c.body, why);
    EXPECT_EQ(why, c.why) << c.body.substr(0, 80);
    EXPECT_TRUE(got.is_discarded()) << c.body.substr(0, 80);
  }
}

}  // namespace
}  // namespace quillo
