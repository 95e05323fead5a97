// The raw messages of a compiled gettext catalog, read independently of the
// catalog compiler so that the comparison does not trust its reader. Only
// the plain message table is read: system-dependent messages (C format
// macros such as <PRIdMAX>) are left out by the compiler too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gettext_compare {

struct mo_message {
  std::string raw_id;  // as gettext looks it up: [context 0x04] msgid
  std::optional<std::string> context;
  std::string msgid;
  std::optional<std::string> plural;
  std::vector<std::string> forms;  // the translation, split at zero bytes for plural messages
};

inline std::vector<mo_message> mo_messages(std::string_view data) {
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    bool big = static_cast<unsigned char>(data[0]) == 0x95;
    for (int i = 0; i < 4; ++i)
      v |= uint32_t{static_cast<unsigned char>(data[at + i])} << (big ? 24 - 8 * i : 8 * i);
    return v;
  };
  auto split = [](std::string_view s, char sep) {
    std::vector<std::string> parts;
    for (size_t at; (at = s.find(sep)) != std::string_view::npos; s.remove_prefix(at + 1))
      parts.emplace_back(s.substr(0, at));
    parts.emplace_back(s);
    return parts;
  };
  std::vector<mo_message> out;
  uint32_t count = u32(8), ids = u32(12), strs = u32(16);
  for (uint32_t i = 0; i < count; ++i) {
    mo_message m;
    std::string_view id = data.substr(u32(ids + 8 * i + 4), u32(ids + 8 * i));
    std::string_view str = data.substr(u32(strs + 8 * i + 4), u32(strs + 8 * i));
    m.raw_id = std::string(id.substr(0, id.find('\0')));
    if (size_t eot = id.find('\x04'); eot != std::string_view::npos) {
      m.context = std::string(id.substr(0, eot));
      id.remove_prefix(eot + 1);
    }
    std::vector<std::string> ids_part = split(id, '\0');
    m.msgid = ids_part[0];
    if (ids_part.size() > 1) m.plural = ids_part[1];
    m.forms = m.plural ? split(str, '\0') : std::vector<std::string>{std::string(str)};
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace gettext_compare
