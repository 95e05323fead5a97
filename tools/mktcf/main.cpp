// mktcf: compiles gettext catalogs (PO or MO) into translation catalog
// archives, and lists the entries of an archive.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "archive_reader.h"
#include "archive_writer.h"
#include "catalog_builder.h"
#include "mo_reader.h"
#include "po_reader.h"

namespace {

// Exit statuses other than 0, matching the codes in usage_text; every exception caught in main
// maps to exit_input.
constexpr int exit_input = 1, exit_usage = 2;

const char usage_text[] =
    "Usage: mktcf [-k] -o ARCHIVE INPUT...\n"
    "       mktcf -l ARCHIVE\n"
    "Compiles gettext catalogs (PO text or compiled MO files, told apart by their\n"
    "content) into one translation catalog archive, or lists an archive's entries.\n"
    "\n"
    "  -o, --output FILE       write the archive to FILE; an existing FILE is replaced\n"
    "                          only once the new archive is complete\n"
    "  -k, --skip-collisions   leave out, with a warning, messages that map to the same\n"
    "                          key instead of failing (for converting existing catalogs)\n"
    "  -l, --list              print each entry of ARCHIVE: key, length and text\n"
    "  -h, --help              show this help\n"
    "\n"
    "Fuzzy, obsolete and untranslated messages are left out; the header entry is\n"
    "stored under key 0.\n"
    "Exit status: 0 success, 1 bad input, 2 wrong usage.\n";

// Reads the file with plain POSIX read calls in 64 KiB chunks until end of file, retrying on
// EINTR. An open or read failure throws input_error with the path and the strerror text of the
// failing call.
std::string read_whole_file(const std::string &path) {
  auto fail = [&](const char *what) {
    return mktcf::input_error(path + ": " + what + ": " + std::strerror(errno));
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fail("cannot open");
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read error is saved and restored before fail formats it.
      const int read_errno = errno;
      close(fd);
      errno = read_errno;
      throw fail("cannot read");
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

// Every input is read and parsed before the catalog is built, and the archive is written only at
// the end. An exception from any input or from build_catalog therefore means no write is
// attempted. Messages of all inputs are pooled, so collisions across files are also found.
int compile(const std::vector<std::string> &inputs, const std::string &output,
            bool skip_collisions) {
  std::vector<mktcf::source_message> messages;
  for (const std::string &path : inputs) {
    std::string data = read_whole_file(path);
    // The format is chosen from the content: anything without the MO magic number is parsed as PO.
    bool mo = mktcf::looks_like_mo(data);
    auto part = mo ? mktcf::read_mo(data, path) : mktcf::read_po(data, path);
    // PO inputs count as 0 here, and the warning is printed only for a non-zero count.
    if (uint32_t skipped = mo ? mktcf::mo_system_dependent_messages(data, path) : 0)
      std::fprintf(stderr,
                   "mktcf: warning: %s: %u system-dependent messages (C format macros) left out\n",
                   path.c_str(), skipped);
    std::move(part.begin(), part.end(), std::back_inserter(messages));
  }
  mktcf::build_result built = mktcf::build_catalog(messages, skip_collisions);
  for (const std::string &w : built.warnings)
    std::fprintf(stderr, "mktcf: warning: %s\n", w.c_str());
  mktcf::write_file_atomically(output, mktcf::archive_bytes(built.entries));
  return 0;
}

// Prints one tab-separated line per entry: the key, the byte length of the value, and the value
// escaped by c_escape inside quotes.
int list(const std::string &path) {
  for (const mktcf::archive_entry &e : mktcf::read_archive(read_whole_file(path), path))
    std::printf("%u\t%zu\t\"%s\"\n", e.key, e.value.size(), mktcf::c_escape(e.value).c_str());
  // printf errors may only show up on flushing, so a failed write to stdout ends in exit_input
  // instead of a silent success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error(std::string("cannot write the listing: ") + std::strerror(errno));
  return 0;
}

int usage_error(const char *what) {
  std::fprintf(stderr, "mktcf: %s\nTry 'mktcf --help'.\n", what);
  return exit_usage;
}

}  // namespace

int main(int argc, char **argv) {
  static const option longopts[] = {{"output", required_argument, nullptr, 'o'},
                                    {"skip-collisions", no_argument, nullptr, 'k'},
                                    {"list", no_argument, nullptr, 'l'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  std::string output;
  bool skip_collisions = false, listing = false;
  // Silences getopt's own messages; an unknown option or a missing -o value comes back as '?' and
  // is reported through usage_error.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "o:klh", longopts, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        output = optarg;
        break;
      case 'k':
        skip_collisions = true;
        break;
      case 'l':
        listing = true;
        break;
      case 'h':
        std::fputs(usage_text, stdout);
        return 0;
      default:
        return usage_error(
            (std::string("unknown option or missing value: ") + argv[optind - 1]).c_str());
    }
  }
  std::vector<std::string> inputs(argv + optind, argv + argc);
  // List mode accepts exactly one archive and rejects -o and -k; compile mode needs -o and at
  // least one input.
  if (listing && (inputs.size() != 1 || !output.empty() || skip_collisions))
    return usage_error("--list takes exactly one archive and no other option");
  if (!listing && output.empty()) return usage_error("no output archive given (-o)");
  if (!listing && inputs.empty()) return usage_error("no input catalog given");

  try {
    return listing ? list(inputs[0]) : compile(inputs, output, skip_collisions);
  } catch (const std::exception &e) {
    // Several problems may be reported at once, one per line.
    std::string_view all = e.what();
    while (!all.empty()) {
      // A message may hold several lines, and each is printed with the mktcf prefix. The min stops
      // the last line, which has no newline after it, from removing past the end: "a\nb" prints
      // "a" then "b", and a trailing newline adds no empty line.
      std::string_view line = all.substr(0, all.find('\n'));
      std::fprintf(stderr, "mktcf: %.*s\n", static_cast<int>(line.size()), line.data());
      all.remove_prefix(std::min(all.size(), line.size() + 1));
    }
    return exit_input;
  }
}
