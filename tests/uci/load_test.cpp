// Context defaults, loading errors and lookups.
#include "uci_fixture.h"

#include <cstring>
#include <filesystem>

// Defined in the C file, so it needs C linkage to be found by the linker.
extern "C" int c_count_options(struct uci_package *pkg, const char *type);

namespace {

// A sentinel that is never dereferenced: finding it unchanged after a failed call proves the out
// pointer was not written.
uci_package *const untouched = reinterpret_cast<uci_package *>(0x1234);

TEST(UciContext, Defaults) {
  uci_context *ctx = uci_alloc_context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->flags, UCI_FLAG_STRICT | UCI_FLAG_SAVED_DELTA);
  // Pins the combined numeric value as well, so moving either flag's bit shows up here.
  EXPECT_EQ(ctx->flags, 9);
  EXPECT_STREQ(ctx->confdir, "/etc/config");
  EXPECT_STREQ(ctx->savedir, "/tmp/.uci");
  // A null or empty directory is refused and the earlier one stays in place.
  EXPECT_EQ(uci_set_confdir(ctx, nullptr), UCI_ERR_INVAL);
  EXPECT_EQ(uci_set_confdir(ctx, ""), UCI_ERR_INVAL);
  EXPECT_STREQ(ctx->confdir, "/etc/config");
  uci_free_context(ctx);
  // Freeing a null context must be accepted.
  uci_free_context(nullptr);
}

TEST_F(UciTest, MissingPackageIsNotFoundAndLeavesPointer) {
  uci_package *pkg = untouched;
  EXPECT_EQ(uci_load(ctx_, "network", &pkg), UCI_ERR_NOTFOUND);
  EXPECT_EQ(pkg, untouched);
  EXPECT_EQ(ctx_->err, UCI_ERR_NOTFOUND);

  ASSERT_EQ(uci_set_confdir(ctx_, (dir_ / "no" / "such").c_str()), UCI_OK);
  EXPECT_EQ(uci_load(ctx_, "network", &pkg), UCI_ERR_NOTFOUND);
  EXPECT_EQ(pkg, untouched);
}

TEST_F(UciTest, InvalidNamesAreRejected) {
  write("a.b", "config t s\n");
  // An existing file named a.b still cannot be loaded: dots, slashes, spaces, wildcards and empty
  // names are all refused before any file access.
  for (const char *name : {"", "../etc", "a/b", "a.b", "sp ace", "net*", "."}) {
    uci_package *pkg = untouched;
    EXPECT_EQ(uci_load(ctx_, name, &pkg), UCI_ERR_INVAL) << name;
    EXPECT_EQ(pkg, untouched) << name;
  }
  EXPECT_EQ(uci_load(ctx_, nullptr, nullptr), UCI_ERR_INVAL);
  EXPECT_EQ(uci_load(nullptr, "network", nullptr), UCI_ERR_INVAL);

  // Hyphens, underscores and digits are allowed, and a null out pointer is accepted.
  write("my-pkg_2", "config t s\n");
  EXPECT_EQ(uci_load(ctx_, "my-pkg_2", nullptr), UCI_OK);
}

TEST_F(UciTest, SecondLoadIsDuplicateAndKeepsTheFirst) {
  write("network", "config sandrel\n\toption port0 1\n");
  uci_package *first = nullptr;
  ASSERT_EQ(uci_load(ctx_, "network", &first), UCI_OK);
  write("network", "config other\n");
  uci_package *second = untouched;
  // The package name is already loaded, so the changed file is not read and the first package
  // keeps its old content; an anonymous section renders as ?.
  EXPECT_EQ(uci_load(ctx_, "network", &second), UCI_ERR_DUPLICATE);
  EXPECT_EQ(second, untouched);
  EXPECT_EQ(render(first), "sandrel ?{port0=1;}\n");
  EXPECT_EQ(first->ctx, ctx_);
  EXPECT_EQ(std::filesystem::path(first->path), dir_ / "network");

  // Other packages still load next to it, and the context frees them all.
  write("system", "config system\n");
  EXPECT_EQ(uci_load(ctx_, "system", nullptr), UCI_OK);
}

TEST_F(UciTest, NonRegularFilesAreIoErrors) {
  // A directory and a symlink to a device both fail as I/O errors, not as parse or not-found
  // errors.
  std::filesystem::create_directory(dir_ / "network");
  uci_package *pkg = untouched;
  EXPECT_EQ(uci_load(ctx_, "network", &pkg), UCI_ERR_IO);
  EXPECT_EQ(pkg, untouched);

  std::filesystem::create_symlink("/dev/null", dir_ / "system");
  EXPECT_EQ(uci_load(ctx_, "system", &pkg), UCI_ERR_IO);
  EXPECT_EQ(pkg, untouched);
}

TEST_F(UciTest, LookupFindsOptionsAndSections) {
  write("network",
        "config sandrel poe\n\toption port0 '1'\n\tlist port1 '2'\n"
        "config sandrel\n\toption port0 0\n");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "network", &pkg), UCI_OK);

  uci_element *e = nullptr;
  ASSERT_EQ(uci_lookup_next(ctx_, &e, &pkg->sections, "poe"), UCI_OK);
  uci_section *s = uci_to_section(e);
  EXPECT_STREQ(s->type, "sandrel");
  EXPECT_FALSE(s->anonymous);

  ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "port0"), UCI_OK);
  uci_option *o = uci_to_option(e);
  EXPECT_EQ(o->type, UCI_TYPE_STRING);
  EXPECT_STREQ(o->v.string, "1");
  EXPECT_EQ(o->section, s);
  EXPECT_EQ(o->e.type, UCI_TYPE_OPTION);

  ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "port1"), UCI_OK);
  EXPECT_EQ(uci_to_option(e)->type, UCI_TYPE_LIST);

  // Prefixes, longer names and the empty name all miss, and a miss sets the element back to
  // nullptr rather than leaving the old value.
  for (const char *missing : {"port2", "port", "port00", ""}) {
    e = reinterpret_cast<uci_element *>(0x1234);
    EXPECT_EQ(uci_lookup_next(ctx_, &e, &s->options, missing), UCI_ERR_NOTFOUND);
    EXPECT_EQ(e, nullptr);
  }
  EXPECT_EQ(uci_lookup_next(ctx_, &e, &s->options, nullptr), UCI_ERR_INVAL);

  // The C view of the same package agrees.
  EXPECT_EQ(c_count_options(pkg, "sandrel"), 2);
}

TEST_F(UciTest, ParseErrorLeavesPointerAndContextClean) {
  // The quote never closes, so parsing fails.
  write("network", "config sandrel\n\toption port0 '1\n");
  uci_package *pkg = untouched;
  EXPECT_EQ(uci_load(ctx_, "network", &pkg), UCI_ERR_PARSE);
  EXPECT_EQ(pkg, untouched);
  // An empty root list, whose next points back to itself, shows no partly parsed package was left
  // attached to the context.
  EXPECT_EQ(ctx_->root.next, &ctx_->root);
}

}  // namespace
