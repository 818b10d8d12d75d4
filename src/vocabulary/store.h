#pragma once
// The vocabulary item store: the student's own items in the app state's PlayerCards_Array, and
// the board list of one category (its built-in cards, then its own items).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/DataModel.h"

namespace quillo {

class Device;
class Files;

// One own item, as stored.
struct MyClass {
  int32_t id = 0;
  std::string tipo = "1";
  std::string imagem;
  std::string texto;
  std::string audio;
  std::string rotacao = "0";
};

struct JsonHelper {
  // {"Items": [...]}: members in the order of MyClass; indented one member a line when pretty.
  static std::string ToJson(const std::vector<MyClass>& array, bool prettyPrint);
  // Reads such a document written with any whitespace. nullopt (with a reason) for anything
  // else: a damaged list must never be taken for an empty one.
  static std::optional<std::vector<MyClass>> FromJson(const std::string& text, std::string* error = nullptr);
};

// One element of a board's list: text values under "tipo", "imagem", "texto", "audio",
// "rotacao", and "id" (own entries only).
struct BoardEntry {
  std::string tipo, imagem, texto, audio;
  std::optional<std::string> rotacao;
  std::optional<int32_t> id;
  bool own() const { return tipo != "0"; }
};

using LogLine = std::function<void(const std::string&)>;

struct BoardList {
  std::vector<BoardEntry> entries;
  // The stored list could not be read: own items are left out and adding is refused, so the
  // text stays as it is.
  bool list_damaged = false;
};

// The board list of category `c` from its "card" array and the user item list.
BoardList compose_board_list(const nlohmann::json& cards, const Text& player_cards, int c, const LogLine& log);

// The own entries a board may hold besides the plus tile.
inline constexpr int kMaxBoardItems = 98;

// Appends an own item to the list text; false (text unchanged) when the stored list is damaged.
bool append_own_item(Text& player_cards, const MyClass& item, const LogLine& log, std::string* error = nullptr);

// prefix + year month day n (decimal, no leading zeros), 10001 <= n < 1005255, drawn again while
// `taken(name)` says a file of that name exists; empty when no free name was found.
std::string media_name(const std::string& prefix, Device& device, const std::function<bool(const std::string&)>& taken);

// Angle in degrees for a picture orientation code: up 0, down 180, left -90, right 90, mirrored 0.
int rotation_for_orientation(int code);

}  // namespace quillo
