// System query functions, checked against libc on this machine.
#include <gtest/gtest.h>
#include <pwd.h>
#include <shadow.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interp_gtest.h"

namespace {

using interp::ModuleTest;
using interp::Value;
using SystemFunctions = ModuleTest;

// Short builders keep the argument lists in the case tables readable.
Value I(int64_t n) { return Value::integer(n); }
Value S(const char *s) { return Value::string(s); }

using Keys = std::vector<std::string>;

// A wrong argument kind (or a missing argument, which is null) gives null
// before anything is attempted.
TEST_F(SystemFunctions, WrongArgumentKindsGiveNull) {
  struct Case {
    const char *function;
    std::vector<Value> args;
  };
  const int64_t self = getpid();
  // Each case has one argument of the wrong kind or one left out; a left-out argument is null, so
  // kill with only a pid fails on its signal.
  const Case cases[] = {
      {"statvfs", {}},
      {"statvfs", {I(1)}},
      {"kill", {I(self)}},
      {"kill", {S("1"), I(0)}},
      {"kill", {Value::number(1.0), I(0)}},
      {"kill", {I(self), Value::number(0)}},
      {"kill", {Value(), I(0)}},
      {"setuid", {S("0")}},
      {"setuid", {Value::number(0)}},
      {"setuid", {Value::boolean(false)}},
      {"setgid", {}},
      {"setgid", {S("0")}},
      {"crypt", {S("pw")}},
      {"crypt", {I(1), S("$1$ab$")}},
      {"crypt", {S("pw"), I(1)}},
      {"getpwnam", {}},
      {"getpwnam", {I(0)}},
      {"getspnam", {Value::array({})}},
  };
  for (const Case &c : cases) {
    Value result = host.call(c.function, c.args);
    EXPECT_TRUE(result.is_null()) << c.function << " gave " << result.to_json();
  }
}

// A lookup or query that the system itself rejects gives null, not false, just as a bad argument
// does.
TEST_F(SystemFunctions, FailedQueriesGiveNull) {
  EXPECT_TRUE(host.call("statvfs", {S("/nonexistent/path")}).is_null());
  EXPECT_TRUE(host.call("getpwnam", {S("no-such-user-here")}).is_null());
  EXPECT_TRUE(host.call("getspnam", {S("no-such-user-here")}).is_null());
  EXPECT_TRUE(host.call("getpwnam", {S("")}).is_null());
}

// Integers outside the range of the libc type are refused with false:
// narrowed, 4294967295 would be pid -1 and 4294967296 uid 0 or signal 0.
TEST_F(SystemFunctions, KillChecksRangesAndReportsTheCall) {
  struct Case {
    const char *name;
    int64_t pid;
    int64_t sig;
    const char *expected;
  };
  const int64_t self = getpid();
  // Signal 0 only checks that the target exists, so the first two cases change nothing; a negative
  // pid names a process group. The out-of-range rows would hit the own process, or pid -1, if
  // narrowed to int, so false there shows the range check runs before the call.
  const Case cases[] = {
      {"own process", self, 0, "true"},
      {"own process group", -static_cast<int64_t>(getpgrp()), 0, "true"},
      {"no such process", 2147483647, 0, "false"},
      {"bad signal", self, -1, "false"},
      {"pid 4294967295 (-1 when narrowed)", 4294967295LL, 0, "false"},
      {"pid 2^31", 2147483648LL, 0, "false"},
      {"pid below int range", -2147483649LL, 0, "false"},
      {"own pid plus 2^32", self + 4294967296LL, 0, "false"},
      {"signal 2^32 (0 when narrowed)", self, 4294967296LL, "false"},
      {"signal far out of range", self, INT64_MIN, "false"},
  };
  // A boolean result renders as the JSON words true or false.
  for (const Case &c : cases)
    EXPECT_EQ(host.call("kill", {I(c.pid), I(c.sig)}).to_json(), c.expected) << c.name;
}

TEST_F(SystemFunctions, SetIdsOnlyWithinTheIdRange) {
  const int64_t uid = getuid();
  const int64_t gid = getgid();
  struct Case {
    const char *function;
    int64_t id;
    const char *expected;
  };
  // Setting the current id succeeds without privilege, so these rows run as any user.
  const Case cases[] = {
      {"setuid", uid, "true"},  // unchanged id: allowed for anyone
      {"setgid", gid, "true"},
      {"setuid", uid + 4294967296LL, "false"},  // uid when narrowed; root would succeed
      {"setgid", gid + 4294967296LL, "false"},
      {"setuid", -1, "false"},
      {"setgid", -4294967296LL, "false"},
      {"setuid", 4294967295LL, "false"},  // in range; the kernel refuses id -1
  };
  for (const Case &c : cases)
    EXPECT_EQ(host.call(c.function, {I(c.id)}).to_json(), c.expected) << c.function << " " << c.id;
  // Confirms no row changed the ids, which would leave later tests running under another identity.
  EXPECT_EQ(static_cast<int64_t>(getuid()), uid);
  EXPECT_EQ(static_cast<int64_t>(getgid()), gid);
}

TEST_F(SystemFunctions, GetIdsAreIntegers) {
  // Any arguments are ignored by the id getters.
  for (const char *name : {"getuid", "getgid"})
    EXPECT_EQ(host.call(name, {S("ignored")}).type(), UC_INTEGER) << name;
  EXPECT_EQ(host.call("getuid").as_int(), static_cast<int64_t>(getuid()));
  EXPECT_EQ(host.call("getgid").as_int(), static_cast<int64_t>(getgid()));
}

TEST_F(SystemFunctions, StatvfsCopiesEveryField) {
  // The keys must match in this order; the ASSERT stops the member lookups below from running on a
  // result of the wrong shape.
  Value st = host.call("statvfs", {S("/")});
  const Keys keys = {"bsize", "frsize", "blocks", "bfree", "bavail", "files",
                     "ffree", "favail", "fsid",   "flag",  "namemax"};
  ASSERT_EQ(st.keys(), keys) << st.to_json();
  for (const std::string &k : keys) EXPECT_EQ(st.member(k).type(), UC_INTEGER) << k;

  // Only fields that stay fixed between two queries are compared with libc; the free counts can
  // move between them and are only type-checked.
  struct statvfs ref;
  ASSERT_EQ(statvfs("/", &ref), 0);
  EXPECT_EQ(st.member("bsize").as_uint(), ref.f_bsize);
  EXPECT_EQ(st.member("frsize").as_uint(), ref.f_frsize);
  EXPECT_EQ(st.member("blocks").as_uint(), ref.f_blocks);
  EXPECT_EQ(st.member("files").as_uint(), ref.f_files);
  EXPECT_EQ(st.member("fsid").as_uint(), ref.f_fsid);
  EXPECT_EQ(st.member("flag").as_uint(), ref.f_flag);
  EXPECT_EQ(st.member("namemax").as_uint(), ref.f_namemax);
}

TEST_F(SystemFunctions, SysinfoCopiesEveryField) {
  // The arguments are ignored.
  Value info = host.call("sysinfo", {I(1), I(2)});
  const Keys keys = {"uptime",    "loads",    "totalram", "freeram",   "sharedram", "bufferram",
                     "totalswap", "freeswap", "procs",    "totalhigh", "freehigh",  "mem_unit"};
  ASSERT_EQ(info.keys(), keys) << info.to_json();
  EXPECT_EQ(info.member("uptime").type(), UC_INTEGER);
  ASSERT_EQ(info.member("loads").size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(info.member("loads").at(i).type(), UC_INTEGER);
  // Starting at 2 skips uptime and loads, which are checked on their own above.
  for (size_t i = 2; i < keys.size(); ++i)
    EXPECT_EQ(info.member(keys[i]).type(), UC_INTEGER) << keys[i];

  struct sysinfo ref;
  ASSERT_EQ(sysinfo(&ref), 0);
  EXPECT_EQ(info.member("totalram").as_uint(), ref.totalram);
  EXPECT_EQ(info.member("totalswap").as_uint(), ref.totalswap);
  EXPECT_EQ(info.member("mem_unit").as_uint(), ref.mem_unit);
  // The two reads happen at different moments, so uptime may differ by up to 2 seconds.
  EXPECT_NEAR(info.member("uptime").as_int(), ref.uptime, 2);
}

TEST_F(SystemFunctions, UnameReportsFiveNames) {
  struct utsname ref;
  ASSERT_EQ(uname(&ref), 0);
  // Builds the expected JSON in the fixed key order the function must use.
  const std::string expected = std::string("{\"sysname\":\"") + ref.sysname + "\",\"nodename\":\"" +
                               ref.nodename + "\",\"release\":\"" + ref.release +
                               "\",\"version\":\"" + ref.version + "\",\"machine\":\"" +
                               ref.machine + "\"}";
  EXPECT_EQ(host.call("uname").to_json(), expected);
}

TEST_F(SystemFunctions, GetpwnamCopiesTheEntry) {
  // Both accounts must exist on the test machine; a missing one fails the ASSERT.
  for (const char *user : {"root", "nobody"}) {
    const struct passwd *pw = getpwnam(user);
    ASSERT_NE(pw, nullptr) << user;
    // uid and gid appear as JSON numbers, every other field as a string.
    const std::string expected = std::string("{\"name\":\"") + pw->pw_name + "\",\"passwd\":\"" +
                                 pw->pw_passwd + "\",\"uid\":" + std::to_string(pw->pw_uid) +
                                 ",\"gid\":" + std::to_string(pw->pw_gid) + ",\"gecos\":\"" +
                                 pw->pw_gecos + "\",\"dir\":\"" + pw->pw_dir + "\",\"shell\":\"" +
                                 pw->pw_shell + "\"}";
    EXPECT_EQ(host.call("getpwnam", {S(user)}).to_json(), expected);
  }
}

TEST_F(SystemFunctions, GetspnamKeepsSignedFields) {
  if (geteuid() != 0) GTEST_SKIP() << "the shadow file is readable by root only";
  const struct spwd *sp = getspnam("root");
  ASSERT_NE(sp, nullptr);
  // The shadow fields are long and an unset one is -1, so the JSON must show negative numbers, not
  // wrapped unsigned values.
  auto n = [](long v) { return std::to_string(v); };
  const std::string expected = std::string("{\"namp\":\"root\",\"pwdp\":\"") + sp->sp_pwdp +
                               "\",\"lstchg\":" + n(sp->sp_lstchg) + ",\"min\":" + n(sp->sp_min) +
                               ",\"max\":" + n(sp->sp_max) + ",\"warn\":" + n(sp->sp_warn) +
                               ",\"inact\":" + n(sp->sp_inact) + ",\"expire\":" + n(sp->sp_expire) +
                               "}";
  EXPECT_EQ(host.call("getspnam", {S("root")}).to_json(), expected);
}

TEST_F(SystemFunctions, CryptHashesWithEachMethod) {
  struct Case {
    const char *setting;
    const char *expected;  // nullptr: null
  };
  // The prefix selects the crypt method and rounds=1000 sets the round count; each expected string
  // is the result for this fixed password and salt. An unknown method or an empty setting must
  // give null.
  const Case cases[] = {
      {"$1$saltsalt$", "$1$saltsalt$cIrgcdXxo0mpb22wHphLq1"},
      {"$5$saltsalt$", "$5$saltsalt$49/9YFbpUJeeKmhYqhW2979avhxSQ228IAIaALKs.a9"},
      {"$6$saltsalt$",
       "$6$saltsalt$2SX99CLXfgNtck/wz/"
       "iTBSo0ZppJqfrO.TVXU.zE5LOVLcjA8ItNsdkimGDe1yNWQ8eQPMdoTvM7hLGy/7Ccc1"},
      {"$5$rounds=1000$abc$", "$5$rounds=1000$abc$UI63wskFcZqXt9ROsOuQnFIGCWyfPpEa3yZzpzguZl7"},
      {"$9$unknown$", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    Value hashed = host.call("crypt", {S("secret pass"), S(c.setting)});
    if (c.expected == nullptr)
      EXPECT_TRUE(hashed.is_null()) << c.setting << " gave " << hashed.to_json();
    else
      EXPECT_EQ(hashed.as_string(), c.expected) << c.setting;
  }
}

}  // namespace
