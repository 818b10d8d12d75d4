/*
 * Keeps the student's own items as one JSON text that is parsed and rewritten whole on each
 * addition. compose_board_list merges the built-in cards of a category with the own items filed
 * under it, built-in ones first. Reading is strict, and both users of the text tell an unreadable
 * list from an empty one, so a damaged text is never overwritten. The remaining functions name new
 * media files and turn orientation codes into angles.
 */
#include "vocabulary/store.h"

#include "platform/device/device.h"

namespace quillo {

namespace {

// Gives the text quoted and escaped, so a quote or line break in an item cannot break the document
// ToJson builds by hand.
std::string json_text(const std::string& s) { return nlohmann::json(s).dump(); }

// A missing member, a null and a number all read as empty text; only a string counts.
std::string text_of(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// Written by hand because the order of members matters: nlohmann::json would sort them by name,
// putting "audio" before "id".
std::string JsonHelper::ToJson(const std::vector<MyClass>& array, bool prettyPrint) {
  const std::string nl = prettyPrint ? "\n" : "";
  const std::string i1 = prettyPrint ? "    " : "", i2 = prettyPrint ? "        " : "", i3 = prettyPrint ? "            " : "";
  const std::string sep = prettyPrint ? ": " : ":";
  std::string out = "{" + nl + i1 + "\"Items\"" + sep + "[";
  for (size_t k = 0; k < array.size(); ++k) {
    const MyClass& m = array[k];
    out += (k ? "," : "") + nl + i2 + "{" + nl;
    out += i3 + "\"id\"" + sep + std::to_string(m.id) + "," + nl;
    out += i3 + "\"tipo\"" + sep + json_text(m.tipo) + "," + nl;
    out += i3 + "\"imagem\"" + sep + json_text(m.imagem) + "," + nl;
    out += i3 + "\"texto\"" + sep + json_text(m.texto) + "," + nl;
    out += i3 + "\"audio\"" + sep + json_text(m.audio) + "," + nl;
    out += i3 + "\"rotacao\"" + sep + json_text(m.rotacao) + nl;
    out += i2 + "}";
  }
  // An empty list closes its bracket at once, giving {"Items":[]} in the compact form.
  out += (array.empty() ? "" : nl + i1) + "]" + nl + "}";
  return out;
}

// All or nothing: one bad item rejects the whole list, since a partial result would lose the other
// items at the next save.
std::optional<std::vector<MyClass>> JsonHelper::FromJson(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<MyClass>> {
    if (error) *error = why;
    return std::nullopt;
  };
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  auto items = doc.find("Items");
  if (items == doc.end() || !items->is_array()) return fail("no \"Items\" array");
  std::vector<MyClass> out;
  for (const auto& it : *items) {
    if (!it.is_object()) return fail("an item is not an object");
    MyClass m;
    auto id = it.find("id");
    // A missing id leaves the default 0, while "3" in quotes or 3.0 is refused.
    if (id != it.end()) {
      if (!id->is_number_integer()) return fail("an item's \"id\" is not a whole number");
      // Read as 64 bits first, so that 3000000000 is caught by the range check instead of wrapping
      // in the cast.
      const auto v = id->get<int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) return fail("an item's \"id\" is out of range");
      m.id = static_cast<int32_t>(v);
    }
    m.tipo = text_of(it, "tipo");
    m.imagem = text_of(it, "imagem");
    m.texto = text_of(it, "texto");
    m.audio = text_of(it, "audio");
    // An item stored without an angle is shown unturned, and read so, so no save writes an empty one.
    m.rotacao = text_of(it, "rotacao");
    // text_of has just replaced the default "0", so it must be put back for an angle that is
    // missing or not a string.
    if (m.rotacao.empty()) m.rotacao = "0";
    out.push_back(std::move(m));
  }
  return out;
}

BoardList compose_board_list(const nlohmann::json& cards, const Text& player_cards, int c, const LogLine& log) {
  BoardList out;
  if (cards.is_array()) {
    for (size_t k = 0; k < cards.size(); ++k) {
      const auto& card = cards[k];
      BoardEntry e;
      e.tipo = "0";
      // A card that is not an object still yields an entry with empty texts, so entry k always
      // belongs to card k.
      if (card.is_object()) {
        e.imagem = text_of(card, "imagem");
        e.texto = text_of(card, "texto");
        e.audio = text_of(card, "audio");
      }
      e.rotacao = "0";
      log("<quillo>Processa item " + std::to_string(k) + " > " + *e.rotacao);
      out.entries.push_back(std::move(e));
    }
  }
  log("<quillo>TOTAL >>> " + std::to_string(out.entries.size()));
  log("<quillo>Ja TENHO ITENS >> " + shown(player_cards));
  // Nothing stored is a normal case, not damage; the dereference below is reached only with text
  // present.
  if (shown(player_cards).empty()) {
    log("<quillo>GLOBAL ARRAY AGORA => " + std::to_string(out.entries.size()));
    return out;
  }
  log("<quillo>>>>>>>> HERE!!! <<<<<<");
  std::string why;
  auto items = JsonHelper::FromJson(*player_cards, &why);
  if (!items) {
    log("<quillo>user item list unreadable (" + why + "): own items are not shown and none can be added");
    // The built-in cards are still returned; the flag is what sets this list apart from one
    // without own items.
    out.list_damaged = true;
    return out;
  }
  for (size_t k = 0; k < items->size(); ++k) {
    const MyClass& m = (*items)[k];
    // An own item's id is the category it belongs to, so several items may share one.
    if (m.id != c) continue;
    BoardEntry e;
    e.tipo = m.tipo;
    e.imagem = m.imagem;
    e.texto = m.texto;
    e.audio = m.audio;
    e.rotacao = m.rotacao;
    e.id = m.id;
    log("==> " + std::to_string(k) + ") INSERI + " + m.imagem);
    out.entries.push_back(std::move(e));
  }
  log("<quillo>FEITO!");
  return out;
}

// Works on a copy and assigns player_cards only at the end, so a failure leaves the stored text
// untouched.
bool append_own_item(Text& player_cards, const MyClass& item, const LogLine& log, std::string* error) {
  std::vector<MyClass> seq;
  if (!shown(player_cards).empty()) {
    std::string why;
    auto stored = JsonHelper::FromJson(*player_cards, &why);
    if (!stored) {
      if (error) *error = "the stored item list is damaged (" + why + ")";
      return false;
    }
    log("<quillo>ANTES > " + std::to_string(stored->size()));
    for (size_t k = 0; k < stored->size(); ++k) {
      MyClass m = (*stored)[k];
      log("<quillo>" + std::to_string(k) + ") RESGATANDO " + m.imagem + " => " + m.texto);
      // Every item in this text is an own one, so whatever was stored becomes "1" on the next
      // save.
      m.tipo = "1";
      seq.push_back(std::move(m));
    }
  }
  MyClass n = item;
  n.tipo = "1";
  seq.push_back(std::move(n));
  log("<quillo>DEPOIS > " + std::to_string(seq.size()));
  log("<quillo>SALVAR OS DADOS NP PLAYERINSTANCE...");
  player_cards = JsonHelper::ToJson(seq, true);
  log(*player_cards);
  log("<quillo>=====================================");
  return true;
}

std::string media_name(const std::string& prefix, Device& device, const std::function<bool(const std::string&)>& taken) {
  const Date d = device.today();
  const std::string stem = prefix + std::to_string(d.year) + std::to_string(d.month) + std::to_string(d.day);
  std::string name;
  // Dates can read alike (2019 1 11 and 2019 11 1): a name in use is drawn again.
  for (int tries = 0; tries < 1000; ++tries) {
    // Prefix "foto" on 5 March 2024 with a draw of 20417 gives "foto20243520417".
    name = stem + std::to_string(device.random_int(10001, 1005255));
    // Without a `taken` function the first draw is accepted.
    if (!taken || !taken(name)) return name;
  }
  return {};  // every draw was taken: better no name than one that overwrites
}

// Any code outside 1 to 3, negative ones included, leaves the picture unturned.
int rotation_for_orientation(int code) {
  switch (code) {
    case 1: return 180;
    case 2: return -90;
    case 3: return 90;
    default: return 0;
  }
}

}  // namespace quillo
