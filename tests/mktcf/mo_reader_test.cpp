/*
 * Tests the MO reader. msgfmt compiles a PO file in both byte orders, and the MO route (read_mo,
 * then build_catalog, then archive_bytes) must produce the same bytes as the PO route (read_po,
 * then the same steps). Hand-built little-endian headers check that corrupt or oversized tables
 * are refused with an input_error whose text begins with the file name. Messages holding C format
 * macros, which msgfmt stores in a separate table, are only counted by
 * mo_system_dependent_messages and are left out of read_mo's result and the tool's archive.
 */
#include "mo_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "archive_writer.h"
#include "catalog_builder.h"
#include "po_reader.h"
#include "test_files.h"

namespace mktcf {
namespace {

using mktcf_test::quote;

// A fuzzy header, context, plurals with three forms, context combined with plural, an untranslated
// message, a fuzzy message and an obsolete one. Because the two archives must be equal, the PO
// route has to leave out exactly what msgfmt leaves out of this input.
const char catalog_po[] =
    "#, fuzzy\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) "
    "? 1 : 2);\\n\"\n"
    "\n"
    "msgid \"Open\"\nmsgstr \"Otwórz\"\n\n"
    "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Otwórz plik\"\n\n"
    "msgid \"%d file\"\nmsgid_plural \"%d files\"\n"
    "msgstr[0] \"%d plik\"\nmsgstr[1] \"%d pliki\"\nmsgstr[2] \"%d plików\"\n\n"
    "msgctxt \"disk\"\nmsgid \"%d byte\"\nmsgid_plural \"%d bytes\"\n"
    "msgstr[0] \"%d bajt\"\nmsgstr[1] \"%d bajty\"\nmsgstr[2] \"%d bajtów\"\n\n"
    "msgid \"Untranslated\"\nmsgstr \"\"\n\n"
    "#, fuzzy\nmsgid \"Unsure\"\nmsgstr \"Niepewne\"\n\n"
    "#~ msgid \"Old\"\n#~ msgstr \"Stare\"\n";

// The parameter is passed as msgfmt's --endianness value, so the MO tests run once per byte order.
class MoReader : public testing::TestWithParam<const char *> {};

// msgfmt's own compilation of a PO must give the same archive as reading
// that PO directly, in either byte order.
TEST_P(MoReader, MsgfmtOutputGivesTheSameArchiveAsThePo) {
  mktcf_test::scratch_dir dir;
  mktcf_test::write_file(dir / "pl.po", catalog_po);
  std::string cmd = std::string(MSGFMT_PROGRAM) + " --endianness=" + GetParam() + " -o " +
                    quote(dir / "pl.mo") + " " + quote(dir / "pl.po");
  ASSERT_EQ(mktcf_test::run(cmd).status, 0);
  std::string mo = mktcf_test::read_file(dir / "pl.mo");
  ASSERT_TRUE(looks_like_mo(mo));

  std::vector<source_message> from_mo = read_mo(mo, "pl.mo");
  std::string from_po_archive =
      archive_bytes(build_catalog(read_po(catalog_po, "pl.po"), false).entries);
  EXPECT_EQ(archive_bytes(build_catalog(from_mo, false).entries), from_po_archive);

  // In the MO format a context and a plural msgid are stored joined with the msgid. This loop
  // checks that read_mo splits them back into separate fields.
  bool saw_context_plural = false;
  for (const source_message &m : from_mo) {
    if (m.context == "disk") {
      saw_context_plural = true;
      EXPECT_EQ(m.msgid, "%d byte");
      EXPECT_EQ(m.msgid_plural, "%d bytes");
      EXPECT_EQ(m.translations, (std::vector<std::string>{"%d bajt", "%d bajty", "%d bajtów"}));
    }
  }
  EXPECT_TRUE(saw_context_plural);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MoReader, testing::Values("little", "big"),
                         [](const auto &info) { return std::string(info.param); });

// Serialises v lowest byte first. For example, le(28) gives the bytes 0x1c, 0, 0, 0.
std::string le(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A little-endian MO header for `count` messages with the tables at 28 and 36.
std::string mo_header(uint32_t revision, uint32_t count) {
  // The fields are magic, revision, count, original-table offset, translation-table offset, hash
  // size and hash offset. Each table has 8 bytes per message, so for count 1 the translation table
  // starts at 28 + 8 = 36.
  return le(0x950412de) + le(revision) + le(count) + le(28) + le(28 + 8 * count) + le(0) + le(0);
}

TEST(MoReaderErrors, RefusesMalformedFiles) {
  struct broken {
    std::string data;
    const char *fragment;
  } cases[] = {
      {le(0x950412de) + le(0), "truncated"},
      {mo_header(2 << 16, 0), "revision 2"},
      {mo_header(0, 1) + le(5) + le(1000) + le(0) + le(0), "message 1 lies outside"},
      {mo_header(0, 1) + le(0xFFFFFFFF) + le(0xFFFFFFFF) + le(0) + le(0), "message 1 lies outside"},
      {mo_header(0, 1000000), "count larger than the file"},
      {"plain text", "not an MO file"},
  };
  for (const broken &c : cases) {
    SCOPED_TRACE(c.fragment);
    try {
      read_mo(c.data, "x.mo");
      ADD_FAILURE() << "accepted";
    } catch (const input_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind("x.mo: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(MoReaderPosition, NamesTheMessageNumber) {
  // One message: msgid "a" at offset 44, msgstr "b" at offset 46.
  std::string mo = mo_header(0, 1) + le(1) + le(44) + le(1) + le(46) + std::string("a\0b\0", 4);
  // Each table entry is a length followed by an offset. The position names the 1-based message
  // number, because an MO file has no line numbers.
  std::vector<source_message> got = read_mo(mo, "x.mo");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].where.to_string(), "x.mo: message 1");
  EXPECT_EQ(got[0].translations, std::vector<std::string>{"b"});
}

// Messages with C format macros go to a separate table that the C library
// expands at load time; they are counted, not converted.
TEST(MoReaderSystemDependent, AreCountedAndLeftOut) {
  mktcf_test::scratch_dir dir;
  mktcf_test::write_file(dir / "s.po",
                         "msgid \"plain\"\nmsgstr \"einfach\"\n\n#, c-format\n"
                         "msgid \"%<PRIdMAX> bytes\"\nmsgstr \"%<PRIdMAX> Bytes\"\n");
  ASSERT_EQ(mktcf_test::run(std::string(MSGFMT_PROGRAM) + " -o " + quote(dir / "s.mo") + " " +
                            quote(dir / "s.po"))
                .status,
            0);
  std::string mo = mktcf_test::read_file(dir / "s.mo");
  // Only the PRIdMAX message is system-dependent, so the count is 1, and read_mo returns just the
  // plain message.
  EXPECT_EQ(mo_system_dependent_messages(mo, "s.mo"), 1u);
  std::vector<source_message> got = read_mo(mo, "s.mo");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msgid, "plain");

  mktcf_test::write_file(dir / "p.po", "msgid \"plain\"\nmsgstr \"einfach\"\n");
  ASSERT_EQ(mktcf_test::run(std::string(MSGFMT_PROGRAM) + " -o " + quote(dir / "p.mo") + " " +
                            quote(dir / "p.po"))
                .status,
            0);
  EXPECT_EQ(mo_system_dependent_messages(mktcf_test::read_file(dir / "p.mo"), "p.mo"), 0u);

  auto r = mktcf_test::run(std::string(MKTCF_PROGRAM) + " -o " + quote(dir / "s.tcf") + " " +
                           quote(dir / "s.mo"));
  EXPECT_EQ(r.status, 0);
  // The tool still succeeds, but it warns with the count of messages it dropped.
  EXPECT_NE(r.err.find("s.mo: 1 system-dependent messages (C format macros) left out"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace mktcf
