// Small key=value files: the simulator's configuration (sim.conf, written by
// whoever drives the simulation) and its own persistent state (sim.state).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace poesim {

class settings {
 public:
  // Missing or unreadable files give empty settings.
  static settings load(const std::string &path);
  bool save(const std::string &path) const;

  bool has(const std::string &key) const { return values_.count(key) != 0; }
  std::string text(const std::string &key, const std::string &fallback = "") const;
  // Integers in C notation (decimal, 0x hex, leading 0 octal); an unparsable
  // value counts as missing.
  long number(const std::string &key, long fallback) const;
  // Comma-separated integers, e.g. "13,12,11,10".
  std::vector<long> numbers(const std::string &key) const;
  // Hexadecimal bytes, with or without separators: "01 02 ff" or "0102ff".
  std::vector<uint8_t> bytes(const std::string &key) const;
  // Whether a comma-separated list holds the item.
  bool lists(const std::string &key, const std::string &item) const;

  void set(const std::string &key, long value);

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace poesim
