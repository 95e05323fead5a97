// syslang-demo: loads syslang.so through the test host, as the interpreter
// would, and shows what its translation functions give for the sample
// catalogs of a few languages.
#include <cstdio>
#include <string>
#include <vector>

#include "ucode_host.h"

namespace {

using ucode_host::Host;
using ucode_host::Value;

Value text(const char *s) { return Value::string(s); }

// Script-style rendering of a value; strings keep their UTF-8 text.
std::string render(const Value &v) {
  if (v.type() != UC_STRING) return v.to_json();
  std::string out = "\"";
  for (char c : v.as_string()) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out + "\"";
}

// Calls a module function and prints the call with its result.
Value show(Host &host, const char *name, const std::vector<Value> &args) {
  std::string shown;
  for (const Value &a : args) shown += (shown.empty() ? "" : ", ") + render(a);
  Value result = host.call(name, args);
  std::printf("  %s(%s) = %s\n", name, shown.c_str(), render(result).c_str());
  return result;
}

void show_language(Host &host, const char *dir, const char *lang) {
  std::printf("== %s\n", lang);
  show(host, "load_catalog", {text(lang), text(dir)});
  show(host, "change_catalog", {text(lang)});
  show(host, "translate", {text("Save")});
  show(host, "translate", {text("Network"), text("menu")});
  show(host, "translate", {text("Network"), text("status")});
  show(host, "translate", {text("The PoE budget of this board is   exceeded.\n")});
  show(host, "translate", {text("Firmware upgrade")});  // fuzzy: not compiled
  show(host, "translate", {text("Factory reset")});     // untranslated
  for (int n : {0, 1, 2, 4, 5, 12, 22, 101})
    show(host, "ntranslate",
         {Value::integer(n), text("%d device connected"), text("%d devices connected")});
  for (int n : {1, 3, 25})
    show(host, "ntranslate",
         {Value::integer(n), text("%d port powered"), text("%d ports powered"), text("poe")});
  show(host, "ntranslate",
       {Value::integer(3), text("%d new alarm"), text("%d new alarms")});  // not in the catalog
  size_t entries = 0;
  Value count = host.function([&](Host &, std::span<const Value>) {
    ++entries;
    return Value();
  });
  host.call("get_translations", {count});
  std::printf("  get_translations: %zu entries\n", entries);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: syslang-demo CATALOG_DIR LANG...\n");
    return 2;
  }
  Host host;
  if (!host.ok()) {
    std::fprintf(stderr, "syslang-demo: %s\n", host.load_error().c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) show_language(host, argv[1], argv[i]);
  int status = 0;
  for (const std::string &fault : host.finish()) {
    std::fprintf(stderr, "syslang-demo: host fault: %s\n", fault.c_str());
    status = 1;
  }
  return status;
}
