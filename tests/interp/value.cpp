// interp::Value: an owning handle on one interpreter value, for tests.
#include <cstdio>

#include "interp.h"

namespace interp {

// Each factory hands the value that the ucv_*_new call made straight to the owning handle, so the
// test holds that value's one reference.
Value Value::integer(int64_t n) { return Value(ucv_int64_new(n)); }
Value Value::uinteger(uint64_t n) { return Value(ucv_uint64_new(n)); }
Value Value::boolean(bool b) { return Value(ucv_boolean_new(b)); }
Value Value::number(double d) { return Value(ucv_double_new(d)); }
// The length is passed explicitly because a string_view need not end in a NUL and may hold zero
// bytes; the Json test round-trips 300 bytes this way.
Value Value::string(std::string_view bytes) {
  return Value(ucv_string_new_length(bytes.data(), bytes.size()));
}

// Each item gets its own reference through ucv_get, so the array and the caller's Value each own
// one.
Value Value::array(std::initializer_list<Value> items) {
  Value arr(ucv_array_new_length(nullptr, items.size()));
  for (const Value &item : items) ucv_array_push(arr.v_, ucv_get(item.v_));
  return arr;
}

Value Value::object(std::initializer_list<std::pair<std::string, Value>> members) {
  Value obj(ucv_object_new(nullptr));
  // The Json test reads keys() back as "a", "s", "b", "d", "n", the order in which they were added
  // here.
  for (const auto &member : members)
    ucv_object_add(obj.v_, member.first.c_str(), ucv_get(member.second.v_));
  return obj;
}

int64_t Value::as_int() const { return ucv_int64_get(v_); }
uint64_t Value::as_uint() const { return ucv_uint64_get(v_); }
bool Value::as_bool() const { return ucv_boolean_get(v_); }
// Non-doubles give 0.0 rather than being converted, unlike the three getters above, which pass any
// type to the library.
double Value::as_double() const { return type() == UC_DOUBLE ? ucv_double_get(v_) : 0.0; }

// Strings of up to seven bytes live inside the pointer value itself, and the
// text's address is that of the variable holding it: read it from a copy
// that outlives the read.
std::string Value::as_string() const {
  // Null, numbers and containers all read as the empty string.
  if (type() != UC_STRING) return {};
  uc_value_t *copy = v_;
  return std::string(ucv_string_get(copy), ucv_string_length(copy));
}

size_t Value::size() const { return type() == UC_ARRAY ? ucv_array_length(v_) : 0; }

// Out of range indexes, and any index on a non-array (size 0), give a null Value.
Value Value::at(size_t i) const { return i < size() ? borrow(ucv_array_get(v_, i)) : Value(); }

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  ucv_object_foreach(v_, key, val) {
    (void)val;
    out.push_back(key);
  }
  return out;
}

Value Value::member(std::string_view key) const {
  // Non-objects and missing keys alike give a null Value, which is why member("missing").is_null()
  // holds.
  if (type() != UC_OBJECT) return Value();
  // The temporary std::string supplies the terminating NUL that a string_view may lack.
  return borrow(ucv_object_get(v_, std::string(key).c_str(), nullptr));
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
      // Unsigned printing keeps UINT64_MAX as 18446744073709551615 instead of -1.
      return ucv_is_u64(v_) ? std::to_string(as_uint()) : std::to_string(as_int());
    case UC_DOUBLE: {
      char buf[64];
      // %.17g prints enough digits to give the same double back; 0.5 prints as "0.5".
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
    case UC_OBJECT: {
      out.push_back('{');
      bool first = true;
      ucv_object_foreach(v_, key, val) {
        // The flag puts commas only between members, never before the first.
        if (!first) out += ',';
        first = false;
        quote(out, key);
        out += ':';
        out += borrow(val).to_json();
      }
      out += '}';
      return out;
    }
    case UC_CFUNCTION:
      out.append("<function ");
      out += reinterpret_cast<uc_cfunction_t *>(v_)->name;
      out += '>';
      return out;
    default:
      // Any other type prints its numeric type code.
      out.append("<value of type ");
      out += std::to_string(type());
      out += '>';
      return out;
  }
}

}  // namespace interp
