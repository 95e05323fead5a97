#include "catalog_builder.h"

#include <algorithm>
#include <climits>
#include <map>

#include "key_hash.h"

namespace mktcf {
namespace {

// One text destined for one key.
struct slot {
  size_t message;  // index into the messages
  int form;        // plural form, or -1 for the singular key
  bool copy;       // msgstr[0] of a plural message under its singular key
  const std::string *value;
};

uint32_t key_of(const source_message &m, int form) {
  if (m.msgid.size() > INT_MAX || (m.context && m.context->size() > INT_MAX)) return 0;
  return syslang::key_hash(m.msgid.data(), static_cast<int32_t>(m.msgid.size()),
                           m.context ? m.context->data() : nullptr,
                           m.context ? static_cast<int32_t>(m.context->size()) : 0, form);
}

// Whether two messages differ only in whitespace, which the key folds away,
// rather than merely sharing one key: asked of the module's own keys, so
// that the rule of what folds lives in one place. Messages that fold to one
// key string share the keys of every plural form too, while two different
// key strings that collide under one form as good as never collide under
// the next ones as well.
bool fold_alike(const source_message &a, const source_message &b) {
  for (int form = -1; form < 3; ++form)
    if (key_of(a, form) != key_of(b, form)) return false;
  return true;
}

std::string describe(const source_message &m) {
  std::string s = m.where.to_string() + ": ";
  if (m.context) s += "context \"" + c_escape(*m.context) + "\" ";
  return s + "message \"" + c_escape(m.msgid) + "\"";
}

std::string form_name(int form) {
  return form < 0 ? std::string("its first form (singular key)") : "form " + std::to_string(form);
}

std::string collision_text(const std::vector<source_message> &msgs, uint32_t key, const slot &a,
                           const slot &b) {
  const source_message &ma = msgs[a.message], &mb = msgs[b.message];
  if (a.message == b.message)
    return describe(ma) + ": " + form_name(a.form) + " and " + form_name(b.form) +
           " share one key (" + std::to_string(key) + ")";
  std::string why;
  if (ma.context == mb.context && ma.msgid == mb.msgid)
    why = "the same message is defined twice";
  else if (fold_alike(ma, mb))
    why = "the texts differ only in whitespace";
  else
    why = "the keys collide";
  return describe(mb) + " has the same key (" + std::to_string(key) + ") as " + describe(ma) +
         ": " + why;
}

}  // namespace

build_result build_catalog(const std::vector<source_message> &messages, bool skip_collisions) {
  build_result result;
  std::map<uint32_t, std::vector<slot>> slots;

  auto add = [&](size_t i, int form, bool copy, const std::string &value) {
    const source_message &m = messages[i];
    uint32_t key = m.is_header() ? 0 : key_of(m, form);
    if (key == 0 && !m.is_header()) {
      result.warnings.push_back(describe(m) + (form >= 0 ? " form " + std::to_string(form) : "") +
                                ": no key can be built for it (only whitespace, too long, or "
                                "plural form 100 or above); left out");
      return;
    }
    slots[key].push_back({i, form, copy, &value});
  };

  for (size_t i = 0; i < messages.size(); ++i) {
    const source_message &m = messages[i];
    if (!m.msgid_plural) {
      if (!m.translations[0].empty()) add(i, -1, false, m.translations[0]);
      continue;
    }
    for (size_t f = 0; f < m.translations.size() && f <= INT_MAX; ++f)
      if (!m.translations[f].empty()) add(i, static_cast<int>(f), false, m.translations[f]);
    // Singular look-ups of a plural message get its first form, as gettext does.
    if (!m.translations[0].empty()) add(i, -1, true, m.translations[0]);
  }

  std::vector<std::string> errors;
  for (auto &entry : slots) {
    // Named, not a structured binding: the lambda below refers to it.
    const uint32_t key = entry.first;
    std::vector<slot> &list = entry.second;
    // An explicit singular message wins over the first form of a plural
    // message with the very same context and text.
    auto defined_singular = [&](const slot &copy) {
      const source_message &a = messages[copy.message];
      return std::any_of(list.begin(), list.end(), [&](const slot &o) {
        const source_message &b = messages[o.message];
        return !o.copy && o.form < 0 && a.context == b.context && a.msgid == b.msgid;
      });
    };
    std::vector<slot> kept;
    for (const slot &s : list)
      if (!s.copy || !defined_singular(s)) kept.push_back(s);
    list = std::move(kept);
    if (list.size() > 1) {
      std::string text = collision_text(messages, key, list[0], list[1]);
      if (!skip_collisions) {
        errors.push_back(text);
        continue;
      }
      result.warnings.push_back(text + "; left out (" + std::to_string(list.size()) + " texts)");
      continue;
    }
    result.entries.push_back({key, *list[0].value});
  }
  if (!errors.empty()) {
    std::string all;
    for (const std::string &e : errors) all += (all.empty() ? "" : "\n") + e;
    throw input_error(all);
  }
  return result;
}

}  // namespace mktcf
