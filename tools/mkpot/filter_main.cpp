// mkpot-filter: the source filter of mkpot as a program.
//   mkpot-filter script|template INPUT OUTPUT
// writes INPUT, read as a script or as a template, as scannable script text
// with the same lines.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "source_filter.h"

int main(int argc, char **argv) {
  if (argc != 4 ||
      (std::string_view(argv[1]) != "script" && std::string_view(argv[1]) != "template")) {
    std::fprintf(stderr, "Usage: mkpot-filter script|template INPUT OUTPUT\n");
    return 2;
  }
  auto fail = [](const char *what, const char *path) {
    std::fprintf(stderr, "mkpot-filter: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
  };
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return fail("cannot open", argv[2]);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("cannot read", argv[2]);
  auto kind = std::string_view(argv[1]) == "script" ? mkpot::SourceKind::script
                                                    : mkpot::SourceKind::template_text;
  std::string out = mkpot::filter_source(text.str(), kind);
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush())
    return fail("cannot write", argv[3]);
  return 0;
}
