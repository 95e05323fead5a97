// Per look-up cost of the module's translate and ntranslate, called as a
// script calls them (through the test host), against glibc's dgettext and
// dngettext on the same real catalogs, compiled both ways: glib20 in German
// (short interface texts) and coreutils in German (long help texts). The
// module's own cost is a call minus the bare call floor at the end.
#include <libintl.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "bench_catalog.h"
#include "mo_messages.h"
#include "mo_reader.h"

extern "C" int _nl_msg_cat_cntr;  // glibc: bumping it drops cached translations

namespace {

using gettext_compare::mo_message;
using ucode_host::Value;

// One real catalog: the gettext domain it is bound to for glibc, and the
// module tag it is loaded under (each from its own directory).
struct source {
  const char *domain;
  const char *tag;
  const char *mo_path;
};
const source glib20_de{"bench_glib20", "gl_de", "/usr/share/locale/de/LC_MESSAGES/glib20.mo"};
const source coreutils_de{"bench_coreutils", "cu_de",
                          "/usr/share/locale/de/LC_MESSAGES/coreutils.mo"};

struct lookups {
  std::string missing;                             // why the catalog cannot be used, if it cannot
  std::vector<std::string> queries;                // gettext's key: [context 0x04] msgid
  std::vector<std::vector<Value>> translate_args;  // the same messages as script arguments
  std::vector<const mo_message *> plurals;
  std::vector<mo_message> messages;
};

lookups prepare(const source &s) {
  lookups l;
  std::ifstream in(s.mo_path, std::ios::binary);
  if (!in) {
    l.missing = std::string(s.mo_path) + " is not installed";
    return l;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  l.messages = gettext_compare::mo_messages(data);

  const std::string &dir = catalog_bench::scratch();
  const std::string tcf_dir = dir + "/" + s.tag;
  std::filesystem::create_directories(dir + "/de/LC_MESSAGES");
  std::filesystem::copy_file(s.mo_path, dir + "/de/LC_MESSAGES/" + s.domain + ".mo");
  catalog_bench::write_archive(tcf_dir + "/" + s.domain + "." + s.tag + ".tcf",
                               mktcf::read_mo(data, s.mo_path));
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LANGUAGE", "de", 1);
  ++_nl_msg_cat_cntr;
  bindtextdomain(s.domain, dir.c_str());
  catalog_bench::host().call("load_catalog", {Value::string(s.tag), Value::string(tcf_dir)});
  if (!catalog_bench::host().call("change_catalog", {Value::string(s.tag)}).as_bool())
    l.missing = "the converted catalog does not load";

  for (const mo_message &m : l.messages) {
    if (m.msgid.empty() && !m.context) continue;  // header
    l.queries.push_back(m.raw_id);
    l.translate_args.push_back(
        {Value::string(m.msgid), m.context ? Value::string(*m.context) : Value()});
    if (m.plural) l.plurals.push_back(&m);
  }
  return l;
}

// The catalog's messages, with its module catalog made the active one.
const lookups &catalog(benchmark::State &state, const source &s) {
  static std::map<const source *, lookups> prepared;
  auto it = prepared.find(&s);
  if (it == prepared.end()) it = prepared.emplace(&s, prepare(s)).first;
  const lookups &l = it->second;
  if (!l.missing.empty()) state.SkipWithError(l.missing.c_str());
  catalog_bench::host().call("change_catalog", {Value::string(s.tag)});
  state.counters["messages"] = static_cast<double>(l.queries.size());
  return l;
}

void BM_catalog_translate(benchmark::State &state, const source &s) {
  const lookups &l = catalog(state, s);
  size_t i = 0;
  for (auto _ : state) {
    if (l.queries.empty()) break;
    Value v = catalog_bench::host().call("translate", l.translate_args[i]);
    benchmark::DoNotOptimize(v.get());
    if (++i == l.queries.size()) i = 0;
  }
}

void BM_gettext_dgettext(benchmark::State &state, const source &s) {
  const lookups &l = catalog(state, s);
  size_t i = 0;
  for (auto _ : state) {
    if (l.queries.empty()) break;
    benchmark::DoNotOptimize(dgettext(s.domain, l.queries[i].c_str()));
    if (++i == l.queries.size()) i = 0;
  }
}

// Every plural message with the counts 0 to 999 in turn.
void BM_catalog_ntranslate(benchmark::State &state, const source &s) {
  const lookups &l = catalog(state, s);
  size_t i = 0;
  int n = 0;
  std::vector<std::vector<Value>> args;
  for (const mo_message *m : l.plurals)
    args.push_back({Value(), Value::string(m->msgid), Value::string(*m->plural),
                    m->context ? Value::string(*m->context) : Value()});
  for (auto _ : state) {
    if (args.empty()) break;
    args[i][0] = Value::integer(n);
    Value v = catalog_bench::host().call("ntranslate", args[i]);
    benchmark::DoNotOptimize(v.get());
    if (++i == args.size()) i = 0, n = (n + 1) % 1000;
  }
}

void BM_gettext_dngettext(benchmark::State &state, const source &s) {
  const lookups &l = catalog(state, s);
  size_t i = 0;
  unsigned long n = 0;
  for (auto _ : state) {
    if (l.plurals.empty()) break;
    const mo_message &m = *l.plurals[i];
    benchmark::DoNotOptimize(dngettext(s.domain, m.raw_id.c_str(), m.plural->c_str(), n));
    if (++i == l.plurals.size()) i = 0, n = (n + 1) % 1000;
  }
}

BENCHMARK_CAPTURE(BM_catalog_translate, glib20_de, glib20_de);
BENCHMARK_CAPTURE(BM_gettext_dgettext, glib20_de, glib20_de);
BENCHMARK_CAPTURE(BM_catalog_translate, coreutils_de, coreutils_de);
BENCHMARK_CAPTURE(BM_gettext_dgettext, coreutils_de, coreutils_de);
BENCHMARK_CAPTURE(BM_catalog_ntranslate, glib20_de, glib20_de);
BENCHMARK_CAPTURE(BM_gettext_dngettext, glib20_de, glib20_de);
BENCHMARK_CAPTURE(BM_catalog_ntranslate, coreutils_de, coreutils_de);
BENCHMARK_CAPTURE(BM_gettext_dngettext, coreutils_de, coreutils_de);

// The part of a translate call that is the host making the result string
// and dropping it again: a string of each translation's length in turn.
void BM_result_string(benchmark::State &state, const source &s) {
  const lookups &l = catalog(state, s);
  std::vector<std::string_view> texts;
  for (const mo_message &m : l.messages)
    if (!m.forms.empty() && !(m.msgid.empty() && !m.context)) texts.push_back(m.forms[0]);
  size_t i = 0;
  for (auto _ : state) {
    if (texts.empty()) break;
    Value v = Value::string(texts[i]);
    benchmark::DoNotOptimize(v.get());
    if (++i == texts.size()) i = 0;
  }
}
BENCHMARK_CAPTURE(BM_result_string, glib20_de, glib20_de);
BENCHMARK_CAPTURE(BM_result_string, coreutils_de, coreutils_de);

// The cost of one module call through the host with no look-up in it: the
// part of the figures above that a script call costs anyway.
void BM_module_call_floor(benchmark::State &state) {
  catalog(state, coreutils_de);
  std::vector<Value> args = {Value::string(coreutils_de.tag)};
  for (auto _ : state)
    benchmark::DoNotOptimize(catalog_bench::host().call("change_catalog", args).get());
}
BENCHMARK(BM_module_call_floor);

}  // namespace
