// A JSON text read into a tree of values that is destroyed without
// allocating. A document of nlohmann's flattens its arrays and objects onto a
// vector of its own when it is destroyed, so an allocation that failed while
// one was being built, or while it was destroyed, ended the program instead
// of the read. Here nlohmann's parser only lexes the text (its SAX events),
// a failing allocation is a std::bad_alloc like any other, and the partial
// tree unwinds through plain destructors.
#ifndef APP_CORE_MODEL_JSONTREE_H
#define APP_CORE_MODEL_JSONTREE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

/// One JSON value: a number or a flag held in the value itself; a text, an
/// array or an object behind a pointer, so that a value takes 16 bytes, as
/// much as one of nlohmann's. Move-only.
class JsonValue {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, Text, Array, Object };

  JsonValue() = default;
  JsonValue(JsonValue&& other) noexcept : type_(other.type_), v_(other.v_) {
    other.type_ = Type::Null;
  }
  JsonValue& operator=(JsonValue&& other) noexcept;
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue() { release(); }

  static JsonValue boolean(bool value);
  static JsonValue integer(std::int64_t value);
  static JsonValue unsignedInteger(std::uint64_t value);
  static JsonValue floating(double value);
  static JsonValue text(std::string value);
  static JsonValue array();
  static JsonValue object();

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBoolean() const { return type_ == Type::Boolean; }
  /// A number written without fraction or exponent (signed or not).
  bool isInteger() const { return type_ == Type::Integer || type_ == Type::Unsigned; }
  bool isUnsigned() const { return type_ == Type::Unsigned; }
  bool isNumber() const { return isInteger() || type_ == Type::Float; }
  bool isText() const { return type_ == Type::Text; }
  bool isArray() const { return type_ == Type::Array; }
  bool isObject() const { return type_ == Type::Object; }

  bool flag() const { return v_.flag; }
  /// The integer as a signed 64-bit value (an unsigned one above the signed
  /// range wraps, as nlohmann's get<std::int64_t>() does).
  std::int64_t asInt64() const;
  std::uint64_t asUint64() const;
  /// Any number as a double.
  double asDouble() const;
  /// A text's characters (UTF-8, as the parser checked them).
  const std::string& asText() const { return *v_.text; }
  /// Whether this is the text `value`.
  bool isText(std::string_view value) const { return isText() && asText() == value; }

  /// The storage of an array or object beside its values.
  static std::size_t containerBytes();

  /// An array's elements or an object's members; 0 for any other value.
  std::size_t size() const;
  /// An array's element `i` or an object's member value `i`.
  const JsonValue& operator[](std::size_t i) const;
  const JsonValue* begin() const;
  const JsonValue* end() const;
  /// An object's member `key` (the last of that name, as nlohmann keeps it),
  /// or nullptr when there is none or this is no object.
  const JsonValue* find(std::string_view key) const;

  /// Appends `value` to an array.
  void push(JsonValue value);
  /// Sets an object's member `key`, replacing a member of that name.
  void set(std::string key, JsonValue value);

  /// The value as compact JSON text, as nlohmann's dump() writes it: for
  /// messages that show what a file holds.
  std::string dump() const;

 private:
  struct Members;  // an array's or object's
  void release() noexcept;

  Type type_ = Type::Null;
  union {
    bool flag;
    std::int64_t integer;
    std::uint64_t unsignedInteger;
    double number;
    std::string* text;
    Members* members;
  } v_{};
};

/// A text that is not JSON (`notFinite` false) or holds a number too large
/// for a double (`notFinite` true); what() is nlohmann's message.
class JsonSyntaxError : public std::runtime_error {
 public:
  JsonSyntaxError(const std::string& message, bool beyondDouble)
      : std::runtime_error(message), notFinite(beyondDouble) {}
  bool notFinite;
};

/// An array or object opened inside more than the allowed enclosing ones.
class JsonDepthError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A tree that would take more memory than its reader allows: raised as the
/// value that passes the bound is read, so that no larger tree is built.
class JsonSizeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a reader allows a tree and where it looks at the text as it is read.
struct JsonTreeBounds {
  /// Most arrays and objects one array or object lies within.
  int maxDepth = 0;
  /// Most bytes of memory the tree may take, as the tree counts them while it
  /// grows (each value's 16 bytes, each text's characters, each array's and
  /// object's storage, each member's name and index); a tree taking more is
  /// refused (JsonSizeError).
  std::uint64_t maxTreeBytes = 0;
  /// Called with each member of the outermost object as soon as its value is
  /// read, with the member's position (from 0) and name; may raise to stop the
  /// read there. Empty: nothing is called.
  std::function<void(std::size_t position, const std::string& name, const JsonValue& value)>
      outerMember;
};

/// The JSON text `text` as a tree. An array or object that lies within more
/// than `bounds.maxDepth` others is refused as it opens (JsonDepthError), so
/// that no deeper tree is built, and a tree beyond `bounds.maxTreeBytes` as
/// it grows past them (JsonSizeError); text that is not one JSON value is a
/// JsonSyntaxError.
JsonValue parseJsonTree(std::string_view text, const JsonTreeBounds& bounds);
/// The same with only the depth bounded.
JsonValue parseJsonTree(std::string_view text, int maxDepth);

}  // namespace dravik

#endif  // APP_CORE_MODEL_JSONTREE_H
