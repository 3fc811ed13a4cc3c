#include "app/core/model/JsonTree.h"

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace dravik {

// An array's elements, or an object's member names and values (a name per
// value, in the order first given). An object's members are also found by the
// hash of their names, so that reading an object of n members takes time in
// proportion to n, not to n squared: a model file within its size bound may
// hold millions of members in one object.
struct JsonValue::Members {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::vector<std::string> keys;
  std::vector<JsonValue> values;
  std::unordered_multimap<std::size_t, std::size_t> byHash;  // name's hash -> member

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // The member named `key` (of hash `hash`), or kNone.
  std::size_t position(std::string_view key, std::size_t hash) const {
    const auto [first, last] = byHash.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (keys[it->second] == key) return it->second;
    return kNone;
  }
};

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    release();
    type_ = other.type_;
    v_ = other.v_;
    other.type_ = Type::Null;
  }
  return *this;
}

// The tree below lies at most the parser's depth limit deep, so destroying it
// recursively takes a few frames; nothing here allocates.
void JsonValue::release() noexcept {
  if (type_ == Type::Text)
    delete v_.text;
  else if (type_ == Type::Array || type_ == Type::Object)
    delete v_.members;
  type_ = Type::Null;
}

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.type_ = Type::Boolean;
  v.v_.flag = value;
  return v;
}

JsonValue JsonValue::integer(std::int64_t value) {
  JsonValue v;
  v.type_ = Type::Integer;
  v.v_.integer = value;
  return v;
}

JsonValue JsonValue::unsignedInteger(std::uint64_t value) {
  JsonValue v;
  v.type_ = Type::Unsigned;
  v.v_.unsignedInteger = value;
  return v;
}

JsonValue JsonValue::floating(double value) {
  JsonValue v;
  v.type_ = Type::Float;
  v.v_.number = value;
  return v;
}

JsonValue JsonValue::text(std::string value) {
  JsonValue v;
  v.v_.text = new std::string(std::move(value));
  v.type_ = Type::Text;
  return v;
}

JsonValue JsonValue::array() {
  JsonValue v;
  v.v_.members = new Members;
  v.type_ = Type::Array;
  return v;
}

JsonValue JsonValue::object() {
  JsonValue v = array();
  v.type_ = Type::Object;
  return v;
}

std::int64_t JsonValue::asInt64() const {
  return type_ == Type::Unsigned ? static_cast<std::int64_t>(v_.unsignedInteger) : v_.integer;
}

std::uint64_t JsonValue::asUint64() const {
  return type_ == Type::Unsigned ? v_.unsignedInteger : static_cast<std::uint64_t>(v_.integer);
}

double JsonValue::asDouble() const {
  switch (type_) {
    case Type::Integer:
      return static_cast<double>(v_.integer);
    case Type::Unsigned:
      return static_cast<double>(v_.unsignedInteger);
    case Type::Float:
      return v_.number;
    default:
      return 0.0;
  }
}

std::size_t JsonValue::containerBytes() { return sizeof(Members); }

std::size_t JsonValue::size() const {
  return isArray() || isObject() ? v_.members->values.size() : 0;
}

const JsonValue& JsonValue::operator[](std::size_t i) const { return v_.members->values[i]; }

const JsonValue* JsonValue::begin() const {
  return isArray() || isObject() ? v_.members->values.data() : nullptr;
}

const JsonValue* JsonValue::end() const {
  return isArray() || isObject() ? v_.members->values.data() + v_.members->values.size() : nullptr;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  const Members& m = *v_.members;
  const std::size_t at = m.position(key, Members::hashOf(key));
  return at == Members::kNone ? nullptr : &m.values[at];
}

void JsonValue::push(JsonValue value) { v_.members->values.push_back(std::move(value)); }

void JsonValue::set(std::string key, JsonValue value) {
  Members& m = *v_.members;
  const std::size_t hash = Members::hashOf(key);
  if (const std::size_t at = m.position(key, hash); at != Members::kNone) {
    m.values[at] = std::move(value);
    return;
  }
  m.keys.push_back(std::move(key));
  try {
    m.values.push_back(std::move(value));
    m.byHash.emplace(hash, m.keys.size() - 1);
  } catch (...) {
    // Keep a name per value, and each indexed.
    if (m.values.size() == m.keys.size()) m.values.pop_back();
    m.keys.pop_back();
    throw;
  }
}

std::string JsonValue::dump() const {
  // Scalars by nlohmann's own serializer (a scalar document holds no
  // container, and destroying it allocates nothing).
  switch (type_) {
    case Type::Null:
      return "null";
    case Type::Boolean:
      return v_.flag ? "true" : "false";
    case Type::Integer:
      return nlohmann::json(v_.integer).dump();
    case Type::Unsigned:
      return nlohmann::json(v_.unsignedInteger).dump();
    case Type::Float:
      return nlohmann::json(v_.number).dump();
    case Type::Text:
      return nlohmann::json(*v_.text).dump();
    case Type::Array:
    case Type::Object:
      break;
  }
  const bool object = isObject();
  std::string out(1, object ? '{' : '[');
  for (std::size_t i = 0; i < size(); ++i) {
    if (i != 0) out += ',';
    if (object) {
      out += nlohmann::json(v_.members->keys[i]).dump();
      out += ':';
    }
    out += v_.members->values[i].dump();
  }
  out += object ? '}' : ']';
  return out;
}

namespace {

// nlohmann's SAX events built into a JsonValue tree: the arrays and objects
// still open on a stack, each completed value added to the one it lies in.
// The memory the tree takes is counted as it grows, and bounded.
class TreeBuilder {
 public:
  explicit TreeBuilder(const JsonTreeBounds& bounds) : bounds_(bounds) {}

  bool null() { return add(JsonValue()); }
  bool boolean(bool value) { return add(JsonValue::boolean(value)); }
  bool number_integer(std::int64_t value) { return add(JsonValue::integer(value)); }
  bool number_unsigned(std::uint64_t value) { return add(JsonValue::unsignedInteger(value)); }
  bool number_float(double value, const std::string& /*text*/) {
    return add(JsonValue::floating(value));
  }
  bool string(std::string& value) {
    count(textBytes(value));
    return add(JsonValue::text(std::move(value)));
  }
  bool binary(nlohmann::json::binary_t& /*value*/) { return add(JsonValue()); }  // not in JSON text
  bool start_object(std::size_t /*elements*/) { return open(JsonValue::object()); }
  bool key(std::string& name) {
    // The name, and its entry in the object's index.
    count(textBytes(name) + kMemberIndexBytes);
    keys_.back() = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*elements*/) { return open(JsonValue::array()); }
  bool end_array() { return close(); }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& e) {
    // A number beyond a double comes as an out_of_range, the rest as syntax.
    throw JsonSyntaxError(e.what(), std::is_same_v<Exception, nlohmann::detail::out_of_range>);
  }

  JsonValue root;

 private:
  // Heap blocks carry about 16 bytes of the allocator's beside what they hold.
  static constexpr std::uint64_t kBlockBytes = 16;
  // An object member's entry in its object's hash index (a node and a bucket).
  static constexpr std::uint64_t kMemberIndexBytes = 48;

  // A text's heap block, when it is too long to be held in the string itself.
  static std::uint64_t textBytes(const std::string& text) {
    return text.size() < sizeof(std::string) ? 0 : text.size() + 1 + kBlockBytes;
  }

  void count(std::uint64_t bytes) {
    used_ += bytes;
    if (used_ > bounds_.maxTreeBytes)
      throw JsonSizeError("its values take more than " + std::to_string(bounds_.maxTreeBytes) +
                          " bytes");
  }

  bool open(JsonValue container) {
    if (static_cast<int>(open_.size()) > bounds_.maxDepth)
      throw JsonDepthError("an array or object lies within more than " +
                           std::to_string(bounds_.maxDepth) + " others");
    // The array's or object's storage, and its place on the stack.
    count(JsonValue::containerBytes() + kBlockBytes);
    keys_.emplace_back();
    try {
      open_.push_back(std::move(container));
    } catch (...) {
      keys_.pop_back();
      throw;
    }
    return true;
  }

  bool close() {
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }

  bool add(JsonValue value) {
    // Its slot in the array or object it lies in: a vector holds up to twice
    // its values' room while it grows.
    count(2 * sizeof(JsonValue));
    if (open_.empty()) {
      root = std::move(value);
    } else if (open_.back().isArray()) {
      open_.back().push(std::move(value));
    } else {
      if (open_.size() == 1 && bounds_.outerMember) {
        const std::string name = keys_.back();
        open_.back().set(std::move(keys_.back()), std::move(value));
        bounds_.outerMember(outerMembers_++, name, *open_.back().find(name));
      } else {
        open_.back().set(std::move(keys_.back()), std::move(value));
      }
    }
    return true;
  }

  const JsonTreeBounds& bounds_;
  std::uint64_t used_ = 0;         // the bytes counted so far
  std::size_t outerMembers_ = 0;   // members of the outermost object read so far
  std::vector<JsonValue> open_;    // the arrays and objects being read, outermost first
  std::vector<std::string> keys_;  // per open one, the member name last read
};

}  // namespace

JsonValue parseJsonTree(std::string_view text, const JsonTreeBounds& bounds) {
  TreeBuilder builder(bounds);
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  return std::move(builder.root);
}

JsonValue parseJsonTree(std::string_view text, int maxDepth) {
  JsonTreeBounds bounds;
  bounds.maxDepth = maxDepth;
  bounds.maxTreeBytes = std::numeric_limits<std::uint64_t>::max();
  return parseJsonTree(text, bounds);
}

}  // namespace dravik
