// Catalog load time: the registry's load then close (what load_catalog and
// close_catalog run) on a directory holding one archive of 50 or of 50,000
// entries. Opening maps the file without reading it, so the time must not
// grow with the archive.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <map>
#include <set>

#include "bench_catalog.h"
#include "catalog.h"
#include "key_hash.h"

namespace {

// A directory with "bench.ld.tcf" of `entries` entries (the header and
// messages whose keys are all distinct), written once per size.
const std::string &archive_dir(size_t entries) {
  static std::map<size_t, std::string> dirs;
  auto [it, fresh] = dirs.try_emplace(entries);
  if (fresh) {
    std::vector<mktcf::source_message> messages(1);
    messages[0].translations = {"Plural-Forms: nplurals=2; plural=(n != 1);\n"};
    std::set<uint32_t> keys;
    for (size_t i = 1; messages.size() < entries; ++i) {
      mktcf::source_message m;
      m.msgid = "Message number " + std::to_string(i);
      if (!keys.insert(syslang::key_hash(m.msgid.data(), static_cast<int32_t>(m.msgid.size()),
                                         nullptr, 0, -1))
               .second)
        continue;
      m.translations = {"Nachricht Nummer " + std::to_string(i)};
      messages.push_back(std::move(m));
    }
    it->second = catalog_bench::scratch() + "/load" + std::to_string(entries);
    catalog_bench::write_archive(it->second + "/bench.ld.tcf", messages);
  }
  return it->second;
}

void BM_catalog_load(benchmark::State &state) {
  const char *dir = archive_dir(static_cast<size_t>(state.range(0))).c_str();
  if (syslang::catalog_load("ld", dir) != 0) state.SkipWithError("archive does not load");
  syslang::catalog_close("ld");
  for (auto _ : state) {
    benchmark::DoNotOptimize(syslang::catalog_load("ld", dir));
    syslang::catalog_close("ld");
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_catalog_load)->Arg(50)->Arg(50000);

// What the system alone charges for the same files: stat, open, map, read
// the last byte, unmap, close. The module's own work per load is a fixed
// few thousand instructions; what else differs between sizes is kernel time
// in unmapping (on a virtual machine a larger mapping may need a whole TLB
// flush), which does not grow further with the archive.
void BM_map_file_floor(benchmark::State &state) {
  std::string path = archive_dir(static_cast<size_t>(state.range(0))) + "/bench.ld.tcf";
  for (auto _ : state) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return state.SkipWithError("no archive");
    int fd = open(path.c_str(), O_RDONLY);
    void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return state.SkipWithError("mmap failed");
    benchmark::DoNotOptimize(static_cast<const char *>(map)[st.st_size - 1]);
    munmap(map, static_cast<size_t>(st.st_size));
    close(fd);
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_map_file_floor)->Arg(50)->Arg(50000);

}  // namespace
