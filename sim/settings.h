// Small key=value files: the simulator's configuration (sim.conf, written by
// whoever drives the simulation) and its own persistent state (sim.state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace poesim {

class settings {
 public:
  // Missing or unreadable files give empty settings.
  explicit settings(const char *path);
  ~settings();
  settings(const settings &) = delete;
  settings &operator=(const settings &) = delete;

  bool save(const char *path) const;

  bool has(std::string_view key) const { return find(key) != nullptr; }
  // The value, or "" when the key is missing.
  std::string_view text(std::string_view key) const;
  // Integers in C notation (decimal, 0x hex, leading 0 octal); an unparsable
  // value counts as missing.
  long number(std::string_view key, long fallback) const;
  // Comma-separated integers, e.g. "13,12,11,10": the first `max` that
  // parse go to `out`; returns how many did.
  size_t numbers(std::string_view key, long *out, size_t max) const;
  // Hexadecimal bytes, with or without separators: "01 02 ff" or "0102ff".
  // The first `max` go to `out`; returns how many did.
  size_t bytes(std::string_view key, uint8_t *out, size_t max) const;
  // Whether a comma-separated list holds the item.
  bool lists(std::string_view key, std::string_view item) const;

  void set(std::string_view key, long value);

 private:
  // A key and its value: views into the file's text, or, once set(), both
  // kept in `own` (entries move as the table grows, so no view points there).
  struct entry {
    std::string_view file_key, file_value;
    bool owned;
    unsigned char key_len, value_len;
    char own[64];
    std::string_view key() const { return owned ? std::string_view(own, key_len) : file_key; }
    std::string_view value() const {
      return owned ? std::string_view(own + key_len, value_len) : file_value;
    }
  };
  const entry *find(std::string_view key) const;
  entry *add(std::string_view key);

  char *text_ = nullptr;  // the file's contents
  entry *entries_ = nullptr;
  size_t count_ = 0, capacity_ = 0;
};

}  // namespace poesim
