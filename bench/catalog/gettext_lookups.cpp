// The glibc side of the look-up comparison that scripts/bench.sh runs against
// the module inside the real interpreter (lookups.uc): the same messages of
// the same compiled catalog, looked up in the same order with the same counts.
//
//   gettext_lookups messages MO
//     writes the catalog's messages as JSON for the script:
//     {"singular": [[msgid, context|null], ...],
//      "plural": [[msgid, msgid_plural, context|null], ...]}
//   gettext_lookups count dgettext|dngettext LOCALEDIR DOMAIN PASSES
//     PASSES passes over the messages, for callgrind to count
//   gettext_lookups time LOCALEDIR DOMAIN PASSES ROUNDS
//     prints the fewest nanoseconds per call of either function over ROUNDS
//     timings of PASSES passes, after one pass that warms the caches
//
// LOCALEDIR holds de/LC_MESSAGES/DOMAIN.mo. A plural look-up's count is the
// number of the call among all plural calls, modulo 1000.
#include <libintl.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mo_messages.h"

namespace {

using gettext_compare::mo_message;

struct catalog {
  std::vector<mo_message> messages;
  std::vector<const mo_message *> singular;  // every message but the header
  std::vector<const mo_message *> plural;    // those with a plural form
};

catalog read_catalog(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gettext_lookups: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  catalog c;
  c.messages = gettext_compare::mo_messages(data);
  for (const mo_message &m : c.messages) {
    if (m.msgid.empty() && !m.context) continue;  // header
    c.singular.push_back(&m);
    if (m.plural) c.plural.push_back(&m);
  }
  return c;
}

void put_json(const std::string &s) {
  std::putchar('"');
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\')
      std::printf("\\%c", ch);
    else if (ch < 0x20)
      std::printf("\\u%04x", ch);
    else
      std::putchar(ch);
  }
  std::putchar('"');
}

void put_context(const mo_message &m) {
  if (m.context)
    put_json(*m.context);
  else
    std::fputs("null", stdout);
}

void print_messages(const catalog &c) {
  std::fputs("{\"singular\": [", stdout);
  for (size_t i = 0; i < c.singular.size(); ++i) {
    std::fputs(i ? ",\n[" : "\n[", stdout);
    put_json(c.singular[i]->msgid);
    std::putchar(',');
    put_context(*c.singular[i]);
    std::putchar(']');
  }
  std::fputs("],\n\"plural\": [", stdout);
  for (size_t i = 0; i < c.plural.size(); ++i) {
    std::fputs(i ? ",\n[" : "\n[", stdout);
    put_json(c.plural[i]->msgid);
    std::putchar(',');
    put_json(*c.plural[i]->plural);
    std::putchar(',');
    put_context(*c.plural[i]);
    std::putchar(']');
  }
  std::fputs("]}\n", stdout);
}

// glibc reads the catalog of LANGUAGE under the directory bound to the
// domain; LANGUAGE counts only when the locale is not plain "C".
void bind(const char *dir, const char *domain) {
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LANGUAGE", "de", 1);
  bindtextdomain(domain, dir);
}

[[gnu::noinline]] size_t dgettext_passes(const catalog &c, const char *domain, int passes) {
  size_t sum = 0;
  for (int p = 0; p < passes; ++p)
    for (const mo_message *m : c.singular)
      sum += reinterpret_cast<uintptr_t>(dgettext(domain, m->raw_id.c_str()));
  return sum;
}

[[gnu::noinline]] size_t dngettext_passes(const catalog &c, const char *domain, int passes) {
  size_t sum = 0;
  unsigned long call = 0;
  for (int p = 0; p < passes; ++p)
    for (const mo_message *m : c.plural)
      sum += reinterpret_cast<uintptr_t>(
          dngettext(domain, m->raw_id.c_str(), m->plural->c_str(), call++ % 1000));
  return sum;
}

// Nanoseconds per call of the fastest of `rounds` timings.
template <typename Passes>
double fastest(Passes passes, int count, int rounds, size_t calls_per_pass) {
  passes(1);  // loads the catalog and fills glibc's own caches
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    passes(count);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    double per_call = took.count() / (double(count) * double(calls_per_pass));
    if (r == 0 || per_call < best) best = per_call;
  }
  return best;
}

int usage() {
  std::fputs(
      "usage: gettext_lookups messages MO\n"
      "       gettext_lookups count dgettext|dngettext LOCALEDIR DOMAIN PASSES\n"
      "       gettext_lookups time LOCALEDIR DOMAIN PASSES ROUNDS\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "messages") == 0) {
    print_messages(read_catalog(argv[2]));
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "count") == 0) {
    const char *dir = argv[3], *domain = argv[4];
    catalog c = read_catalog(std::string(dir) + "/de/LC_MESSAGES/" + domain + ".mo");
    bind(dir, domain);
    int passes = std::atoi(argv[5]);
    size_t sum = std::strcmp(argv[2], "dngettext") == 0 ? dngettext_passes(c, domain, passes)
                                                        : dgettext_passes(c, domain, passes);
    std::printf("%zu\n", sum);
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "time") == 0) {
    const char *dir = argv[2], *domain = argv[3];
    catalog c = read_catalog(std::string(dir) + "/de/LC_MESSAGES/" + domain + ".mo");
    bind(dir, domain);
    int passes = std::atoi(argv[4]), rounds = std::atoi(argv[5]);
    double singular = fastest([&](int n) { return dgettext_passes(c, domain, n); }, passes, rounds,
                              c.singular.size());
    double plural = fastest([&](int n) { return dngettext_passes(c, domain, n); }, passes, rounds,
                            c.plural.size());
    std::printf("dgettext %.1f\ndngettext %.1f\n", singular, plural);
    return 0;
  }
  return usage();
}
