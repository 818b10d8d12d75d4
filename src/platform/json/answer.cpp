#include "platform/json/answer.h"

#include <vector>

namespace quillo {

namespace {

using json = nlohmann::json;

// Builds the document while it is read, one event at a time, and gives up as soon as the
// nesting passes the limit. Each value is placed once and never looked at again, so the work
// is linear in the answer's length (the library's filtering callback rescans the parent at
// every closing brace).
class GuardedBuilder {
 public:
  explicit GuardedBuilder(json& root) : root_(root) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    syntax_error = true;
    return false;
  }

  bool too_deep = false;
  bool syntax_error = false;

 private:
  // Where the next value goes: the root, the end of the open array, or the open object's key.
  json* place(json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.get_ref<json::array_t&>().push_back(std::move(v));
      return &parent.get_ref<json::array_t&>().back();
    }
    json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }

  bool put(json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(json&& container) {
    // The new container sits at depth open_.size() + 1; the root is at depth 1.
    if (static_cast<int>(open_.size()) >= kMaxAnswerDepth) {
      too_deep = true;
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> open_;
  json::string_t key_;
};

}  // namespace

nlohmann::json parse_answer(const std::string& body, std::string& why) {
  why.clear();
  json root;
  GuardedBuilder builder(root);
  const bool ok = json::sax_parse(body, &builder, json::input_format_t::json, true);
  if (builder.too_deep) {
    why = "nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
    return json(json::value_t::discarded);
  }
  if (!ok || builder.syntax_error) {
    why = "not JSON";
    return json(json::value_t::discarded);
  }
  return root;
}

}  // namespace quillo
