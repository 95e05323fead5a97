// The module's translate/ntranslate against GNU gettext (glibc) on real
// installed catalogs: each catalog is converted with mktcf, loaded through
// the module, and every message is looked up both ways.
#include <libintl.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "interp_gtest.h"
#include "key_hash.h"
#include "mo_messages.h"
#include "test_files.h"

extern "C" int _nl_msg_cat_cntr;  // glibc: bumping it drops cached translations

namespace {

using gettext_compare::mo_message;
using interp::Value;

struct catalog_case {
  const char *domain;
  const char *lang;
};

// Languages chosen for their plural rules: one form (ja), two (de: n != 1,
// fr: n > 1), three of several kinds (pl, ru, cs, lt, lv, ro), four (sl, he),
// five (ga) and six (ar).
const catalog_case catalogs[] = {
    {"glib20", "de"},    {"glib20", "fr"},    {"glib20", "pl"},    {"glib20", "ru"},
    {"glib20", "cs"},    {"glib20", "lt"},    {"glib20", "lv"},    {"glib20", "ro"},
    {"glib20", "sl"},    {"glib20", "he"},    {"glib20", "ga"},    {"glib20", "ar"},
    {"glib20", "ja"},    {"coreutils", "de"}, {"coreutils", "pl"}, {"coreutils", "ru"},
    {"coreutils", "ja"},
};

void PrintTo(const catalog_case &c, std::ostream *os) { *os << c.domain << '/' << c.lang; }

constexpr int max_count = 1000;

std::optional<std::string> as_text(const Value &v) {
  if (v.is_null()) return std::nullopt;
  return v.as_string();
}

uint32_t key_of(const std::optional<std::string> &ctx, const std::string &msgid, int form) {
  return syslang::key_hash(msgid.data(), static_cast<int32_t>(msgid.size()),
                           ctx ? ctx->data() : nullptr, ctx ? static_cast<int32_t>(ctx->size()) : 0,
                           form);
}

struct tally {
  long translate = 0, ntranslate = 0;
  // Lookups left out because the key rules make them differ on purpose:
  long shared_key = 0;  // the key is shared with another message (texts that differ only in
                        // whitespace, or a 32-bit collision): mktcf leaves all of them out
  long no_key = 0;      // no key can be built (whitespace-only or over-long text)
  long many_forms = 0;  // more than 10 plural forms: forms 10-19 share one key
  long empty_form = 0;  // gettext returns an empty translation; mktcf leaves empty texts out
};

class GettextComparison : public interp::ModuleTest,
                          public testing::WithParamInterface<catalog_case> {
 protected:
  // gettext's answer for a query string; nullopt when it has no translation.
  std::optional<std::string> gettext_of(const std::string &query) {
    const char *r = dcgettext(domain_.c_str(), query.c_str(), LC_MESSAGES);
    if (r == query.c_str()) return std::nullopt;
    return std::string(r);
  }

  std::string ngettext_of(const std::string &query, const mo_message &m, unsigned long n) {
    const char *r = dcngettext(domain_.c_str(), query.c_str(), m.plural->c_str(), n, LC_MESSAGES);
    if (r == query.c_str()) return m.msgid;
    return r;
  }

  void mismatch(const std::string &what) {
    if (++mismatches_ <= 10) ADD_FAILURE() << what;
  }

  bool excluded(const std::optional<std::string> &ctx, const std::string &msgid, int form) {
    uint32_t key = key_of(ctx, msgid, form);
    if (key == 0) {
      ++tally_.no_key;
      return true;
    }
    if (key_uses_[key] > 1) {
      ++tally_.shared_key;
      return true;
    }
    return false;
  }

  void compare_translate(const std::optional<std::string> &ctx, const std::string &msgid) {
    if (excluded(ctx, msgid, -1)) return;
    std::string query = ctx ? *ctx + '\x04' + msgid : msgid;
    std::optional<std::string> expected = gettext_of(query);
    if (expected && expected->empty()) {
      ++tally_.empty_form;
      return;
    }
    std::optional<std::string> got = as_text(
        host.call("translate", {Value::string(msgid), ctx ? Value::string(*ctx) : Value()}));
    ++tally_.translate;
    if (got != expected)
      mismatch("translate(\"" + msgid + "\", " + (ctx ? "\"" + *ctx + "\"" : "null") +
               "): module " + got.value_or("null") + ", gettext " + expected.value_or("null"));
  }

  void compare_ntranslate(const mo_message &m) {
    bool left_out = m.forms.size() > 10;
    if (left_out) ++tally_.many_forms;
    for (size_t f = 0; f < m.forms.size() && !left_out; ++f)
      left_out = excluded(m.context, m.msgid, static_cast<int>(f));
    if (left_out) return;
    std::string query = m.context ? *m.context + '\x04' + m.msgid : m.msgid;
    Value ctx = m.context ? Value::string(*m.context) : Value();
    for (int n = 0; n <= max_count; ++n) {
      std::string expected = ngettext_of(query, m, static_cast<unsigned long>(n));
      if (expected.empty()) {
        ++tally_.empty_form;
        continue;
      }
      Value got = host.call(
          "ntranslate", {Value::integer(n), Value::string(m.msgid), Value::string(*m.plural), ctx});
      ++tally_.ntranslate;
      if (as_text(got) != expected)
        mismatch("ntranslate(" + std::to_string(n) + ", \"" + m.msgid + "\"): module " +
                 as_text(got).value_or("null") + ", gettext " + expected);
    }
  }

  std::string domain_;
  std::map<uint32_t, int> key_uses_;
  tally tally_;
  int mismatches_ = 0;
};

TEST_P(GettextComparison, ModuleAgreesWithGnuGettext) {
  const catalog_case &c = GetParam();
  std::string mo_path =
      std::string("/usr/share/locale/") + c.lang + "/LC_MESSAGES/" + c.domain + ".mo";
  if (!std::filesystem::exists(mo_path)) GTEST_SKIP() << "catalog not installed: " << mo_path;
  std::string data = mktcf_test::read_file(mo_path);
  std::vector<mo_message> messages = gettext_compare::mo_messages(data);
  ASSERT_FALSE(messages.empty());
  ASSERT_TRUE(messages[0].msgid.empty() && !messages[0].context) << "no header entry";
  // glibc would convert other encodings to the locale's UTF-8; the module never converts.
  if (messages[0].forms[0].find("charset=UTF-8") == std::string::npos)
    GTEST_SKIP() << "not a UTF-8 catalog";

  // gettext reads a copy from <dir>/<lang>/LC_MESSAGES under a domain name of
  // its own; the module reads the converted archive "<domain>.<lang>.tcf".
  mktcf_test::scratch_dir dir;
  domain_ = std::string("cmp_") + c.domain + "_" + c.lang;
  std::filesystem::create_directories(dir / (std::string(c.lang) + "/LC_MESSAGES"));
  std::filesystem::create_directory(dir / "tcf");
  std::filesystem::copy_file(mo_path,
                             dir / (std::string(c.lang) + "/LC_MESSAGES/" + domain_ + ".mo"));
  std::string archive = dir / (std::string("tcf/") + c.domain + "." + c.lang + ".tcf");
  auto converted = mktcf_test::run(std::string(MKTCF_PROGRAM) + " -k -o " +
                                   mktcf_test::quote(archive) + " " + mktcf_test::quote(mo_path));
  ASSERT_EQ(converted.status, 0) << converted.err;

  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  setenv("LANGUAGE", c.lang, 1);
  ++_nl_msg_cat_cntr;
  ASSERT_NE(bindtextdomain(domain_.c_str(), dir.path().c_str()), nullptr);
  ASSERT_TRUE(
      host.call("load_catalog", {Value::string(c.lang), Value::string(dir / "tcf")}).as_bool());
  ASSERT_TRUE(host.call("change_catalog", {Value::string(c.lang)}).as_bool());

  for (size_t i = 1; i < messages.size(); ++i) {
    const mo_message &m = messages[i];
    key_uses_[key_of(m.context, m.msgid, -1)]++;
    for (size_t f = 0; m.plural && f < m.forms.size(); ++f)
      key_uses_[key_of(m.context, m.msgid, static_cast<int>(f))]++;
  }
  size_t plurals = 0;
  for (size_t i = 1; i < messages.size(); ++i) {
    const mo_message &m = messages[i];
    compare_translate(m.context, m.msgid);
    // The same text in another context (or in none) is another message.
    compare_translate(m.context ? std::nullopt : std::optional<std::string>("cmp other context"),
                      m.msgid);
    if (m.plural) {
      ++plurals;
      compare_ntranslate(m);
    }
  }
  // Messages in neither catalog: null from translate, the source text from ntranslate.
  for (int k = 0; k < 5; ++k) {
    std::string absent = "cmp absent message " + std::to_string(k);
    compare_translate(std::nullopt, absent);
    compare_ntranslate({absent, std::nullopt, absent, absent + "s", {"x", "y"}});
  }
  host.call("close_catalog", {Value::string(c.lang)});

  std::printf(
      "[ compared ] %s/%s: %zu messages (%zu plural); %ld translate and %ld ntranslate lookups "
      "agree; left out: %ld shared key, %ld no key, %ld >10 forms, %ld empty text; %d differ\n",
      c.domain, c.lang, messages.size() - 1, plurals, tally_.translate, tally_.ntranslate,
      tally_.shared_key, tally_.no_key, tally_.many_forms, tally_.empty_form, mismatches_);
  EXPECT_EQ(mismatches_, 0);
  EXPECT_GT(tally_.translate, static_cast<long>(messages.size()));
}

INSTANTIATE_TEST_SUITE_P(InstalledCatalogs, GettextComparison, testing::ValuesIn(catalogs),
                         [](const auto &info) {
                           return std::string(info.param.domain) + "_" + info.param.lang;
                         });

}  // namespace
