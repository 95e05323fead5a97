// Key hashing throughput and look-up cost in a large catalog archive.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive.h"
#include "key_hash.h"

namespace {

// A message of `length` bytes of ordinary text: words and single spaces,
// with a line feed in each 80 bytes, as help texts have them.
std::string text_of_length(size_t length) {
  const std::string sentence = "Could not open the file: permission denied. Try again later, or\n";
  std::string text;
  while (text.size() < length) text += sentence;
  text.resize(length);
  text.back() = '.';
  return text;
}

void BM_KeyHash(benchmark::State &state) {
  const std::string message = text_of_length(static_cast<size_t>(state.range(0)));
  const auto length = static_cast<int32_t>(message.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(syslang::key_hash(message.data(), length, nullptr, 0, -1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_KeyHash)->Arg(40)->Arg(1000);

// The same messages behind a short context, as menu entries have them.
void BM_KeyHashInContext(benchmark::State &state) {
  const std::string message = text_of_length(static_cast<size_t>(state.range(0)));
  const auto length = static_cast<int32_t>(message.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(syslang::key_hash(message.data(), length, "menu", 4, -1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_KeyHashInContext)->Arg(40)->Arg(1000);

// The raw hash over the same text, seeded with its length: what key_hash
// costs at best, since it must hash every byte of the key string.
void BM_SuperFastHash(benchmark::State &state) {
  const std::string message = text_of_length(static_cast<size_t>(state.range(0)));
  const auto length = static_cast<uint32_t>(message.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(syslang::superfast_hash(message.data(), length, length));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_SuperFastHash)->Arg(40)->Arg(1000);

void put_be32(std::string &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// An archive of `n` entries keyed like real messages, written once.
struct BigArchive {
  std::vector<uint32_t> keys;
  std::string path;
  syslang::catalog_archive *archive = nullptr;

  explicit BigArchive(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const std::string msg = "Message number " + std::to_string(i);
      keys.push_back(
          syslang::key_hash(msg.data(), static_cast<int32_t>(msg.size()), nullptr, 0, -1));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::string bytes(8, 'x');
    for (uint32_t key : keys) {
      put_be32(bytes, key);
      put_be32(bytes, 0);
      put_be32(bytes, 0);
      put_be32(bytes, 8);
    }
    put_be32(bytes, 8);
    char tmpl[] = "/tmp/syslang_bench.XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        bytes.clear();
      close(fd);
      path = tmpl;
      archive = syslang::archive_open(tmpl);
    }
  }
  ~BigArchive() {
    syslang::archive_close(archive);
    if (!path.empty()) unlink(path.c_str());
  }
};

void BM_ArchiveFind10000(benchmark::State &state) {
  BigArchive big(10000);
  if (big.archive == nullptr) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  // Present keys in a scattered order, or keys just above present ones.
  const uint32_t miss = static_cast<uint32_t>(state.range(0));
  std::vector<uint32_t> probes;
  for (size_t i = 0; i < big.keys.size(); ++i)
    probes.push_back(big.keys[(i * 7919) % big.keys.size()] + miss);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(syslang::archive_find(big.archive, probes[i]));
    if (++i == probes.size()) i = 0;
  }
  state.SetLabel(miss ? "missing keys" : "present keys");
}
BENCHMARK(BM_ArchiveFind10000)->Arg(0)->Arg(1);

}  // namespace
