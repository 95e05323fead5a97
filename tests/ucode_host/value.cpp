// ucode_host::Value: an owning handle on one interpreter value, for tests.
#include <cstdio>

#include "store.h"

namespace ucode_host {

using store::bits;
using store::tagged;

// Copying takes a new reference on the shared value, and the destructor drops the one reference
// this handle owns, so each handle releases exactly one reference.
Value::Value(const Value &other) : v_(ucv_get(other.v_)) {}
Value::~Value() { ucv_put(v_); }

// adopt takes over a reference the caller already owns without counting it again; borrow takes a
// fresh reference and leaves the caller's own untouched.
Value Value::adopt(uc_value_t *v) { return Value(v); }
Value Value::borrow(uc_value_t *v) { return Value(ucv_get(v)); }

Value Value::integer(int64_t n) { return Value(ucv_int64_new(n)); }
Value Value::uinteger(uint64_t n) { return Value(ucv_uint64_new(n)); }
Value Value::boolean(bool b) { return Value(ucv_boolean_new(b)); }
Value Value::number(double d) { return Value(ucv_double_new(d)); }
Value Value::string(std::string_view bytes) {
  return Value(ucv_string_new_length(bytes.data(), bytes.size()));
}

// Each element gets its own reference through ucv_get, because the array keeps the pushed
// reference while the caller's Value still releases its own.
Value Value::array(std::initializer_list<Value> items) {
  Value arr(ucv_array_new_length(nullptr, items.size()));
  for (const Value &item : items) ucv_array_push(arr.v_, ucv_get(item.v_));
  return arr;
}

// A repeated key replaces the earlier member's value and keeps the first position, so
// {{"a",1},{"a",2}} yields one member a holding 2.
Value Value::object(std::initializer_list<std::pair<std::string, Value>> members) {
  Value obj(ucv_object_new(nullptr));
  for (const auto &member : members)
    ucv_object_add(obj.v_, member.first.c_str(), ucv_get(member.second.v_));
  return obj;
}

uc_type_t Value::type() const { return ucv_type(v_); }
int64_t Value::as_int() const { return ucv_int64_get(v_); }
uint64_t Value::as_uint() const { return ucv_uint64_get(v_); }

bool Value::is_unsigned() const {
  if (type() != UC_INTEGER) return false;
  // A tagged integer keeps its unsigned flag in bit 4 of the pointer bits; a heap integer keeps it
  // in a field.
  return tagged(v_) ? (bits(v_) & 16) != 0 : v_->is_unsigned;
}

bool Value::as_bool() const {
  if (type() != UC_BOOLEAN) return false;
  return (bits(v_) & 16) != 0;
}

double Value::as_double() const { return type() == UC_DOUBLE ? v_->number : 0.0; }

// A short string's bytes live in the pointer bits themselves, so the getter is given the address
// of a local copy of the pointer, and the bytes are copied out before that copy goes away.
std::string Value::as_string() const {
  if (type() != UC_STRING) return {};
  uc_value_t *copy = v_;
  return std::string(_ucv_string_get(&copy), ucv_string_length(copy));
}

size_t Value::size() const { return type() == UC_ARRAY ? v_->items.size() : 0; }

// Returns a counted handle, so the element outlives a later release of the array; an index past
// the end gives a default Value.
Value Value::at(size_t i) const { return i < size() ? borrow(v_->items[i]) : Value(); }

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  if (type() == UC_OBJECT)
    for (const auto &member : v_->members) out.push_back(member.first);
  return out;
}

Value Value::member(std::string_view key) const {
  if (type() == UC_OBJECT)
    for (const auto &m : v_->members)
      if (m.first == key) return borrow(m.second);
  return Value();
}

namespace {

void quote(std::string &out, const std::string &text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

std::string Value::to_json() const {
  std::string out;
  switch (type()) {
    case UC_NULL:
      return "null";
    case UC_BOOLEAN:
      return as_bool() ? "true" : "false";
    case UC_INTEGER:
      return is_unsigned() ? std::to_string(as_uint()) : std::to_string(as_int());
    case UC_DOUBLE: {
      char buf[64];
      // %.17g prints enough digits to tell any two doubles apart, so 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", as_double());
      return buf;
    }
    case UC_STRING:
      quote(out, as_string());
      return out;
    case UC_ARRAY:
      out.push_back('[');
      for (size_t i = 0; i < size(); ++i) {
        if (i) out += ',';
        out += at(i).to_json();
      }
      out += ']';
      return out;
    case UC_OBJECT:
      out.push_back('{');
      // Members print in insertion order, and each member value recurses through its own borrowed
      // handle.
      for (size_t i = 0; i < v_->members.size(); ++i) {
        if (i) out += ',';
        quote(out, v_->members[i].first);
        out += ':';
        out += borrow(v_->members[i].second).to_json();
      }
      out += '}';
      return out;
    case UC_CFUNCTION:
      out.append("<function ");
      out += v_->text;
      out += '>';
      return out;
    default:
      out.append("<value of type ");
      out += std::to_string(type());
      out += '>';
      return out;
  }
}

}  // namespace ucode_host
