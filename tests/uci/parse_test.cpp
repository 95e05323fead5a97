// Package file contents and what they load as.
#include "uci_fixture.h"

#include <regex>
#include <set>

namespace {

struct parse_case {
	const char *what;
	std::string text;
	int rc;
	const char *expected; // render() of the package when rc is UCI_OK
};

const parse_case cases[] = {
	{"empty file", "", UCI_OK, ""},
	{"only comments and blanks", "# network\n\n   \n\t# more\n", UCI_OK, ""},
	{"named and anonymous sections, order kept",
	 "config interface 'lan'\n\toption proto 'static'\n\toption ipaddr '192.168.1.1'\n\n"
	 "config sandrel\n\toption port0 '1'\n"
	 "config interface wan\n\toption proto dhcp\n",
	 UCI_OK,
	 "interface lan{proto=static;ipaddr=192.168.1.1;}\n"
	 "sandrel ?{port0=1;}\n"
	 "interface wan{proto=dhcp;}\n"},
	{"quoting: bare, single, double, escapes, joined pieces",
	 "config t s\n"
	 "option a 'it''s'\n"
	 "option b \"say \\\"hi\\\" \\\\ \\x\"\n"
	 "option c pre'mid dle'\"post\"\n"
	 "option d '\"#;'\n"
	 "option e \"two\nlines\"\n"
	 "option f \"joined \\\nline\"\n",
	 UCI_OK,
	 "t s{a=its;b=say \"hi\" \\ x;c=premid dlepost;d=\"#;;e=two\nlines;f=joined line;}\n"},
	{"comments and semicolons end statements",
	 "config t s # trailing\noption a 1#comment\n; ;option b 2; option c '3'  # x\n"
	 "config t u; option d 4",
	 UCI_OK, "t s{a=1;b=2;c=3;}\nt u{d=4;}\n"},
	{"CRLF line ends", "config t s\r\n\toption a b\r\n", UCI_OK, "t s{a=b;}\n"},
	{"section types with dashes", "config wifi-iface w0\n\toption mode ap\n", UCI_OK,
	 "wifi-iface w0{mode=ap;}\n"},
	{"later option replaces, list adds, conversions",
	 "config t s\n"
	 "option a 1\noption a 2\n"
	 "list l x\nlist l y\n"
	 "option m one\nlist m two\n"
	 "list n x\noption n single\n",
	 UCI_OK, "t s{a=2;l=[x,y];m=[one,two];n=single;}\n"},
	{"options without a value or with an empty one are dropped",
	 "config t s\noption a\noption b ''\noption c \"\"\noption d 1\noption d ''\nlist e ''\n"
	 "option f 'kept'\n",
	 UCI_OK, "t s{f=kept;}\n"},
	{"a section named again continues", "config t s\noption a 1\nconfig t u\nconfig t s\noption b 2\n",
	 UCI_OK, "t s{a=1;b=2;}\nt u{}\n"},
	{"empty section name is anonymous", "config t ''\noption a 1\n", UCI_OK, "t ?{a=1;}\n"},
	{"no trailing newline", "config t s\noption a 'b'", UCI_OK, "t s{a=b;}\n"},

	{"option before any section", "option a 1\nconfig t s\n", UCI_ERR_PARSE, nullptr},
	{"unknown keyword", "config t s\npackage network\n", UCI_ERR_PARSE, nullptr},
	{"keyword case matters", "Config t s\n", UCI_ERR_PARSE, nullptr},
	{"config without type", "config\n", UCI_ERR_PARSE, nullptr},
	{"config with empty type", "config ''\n", UCI_ERR_PARSE, nullptr},
	{"too many words after config", "config t s extra\n", UCI_ERR_PARSE, nullptr},
	{"too many words after option", "config t s\noption a b c\n", UCI_ERR_PARSE, nullptr},
	{"option name with dash", "config t s\noption po-rt 1\n", UCI_ERR_PARSE, nullptr},
	{"option name with dot", "config t s\nlist a.b 1\n", UCI_ERR_PARSE, nullptr},
	{"option without name", "config t s\noption\n", UCI_ERR_PARSE, nullptr},
	{"section name with dash", "config t my-sec\n", UCI_ERR_PARSE, nullptr},
	{"type with a blank", "config 'a b' s\n", UCI_ERR_PARSE, nullptr},
	{"unterminated single quote", "config t s\noption a 'open\n", UCI_ERR_PARSE, nullptr},
	{"unterminated double quote", "config t s\noption a \"open\n\n", UCI_ERR_PARSE, nullptr},
	{"backslash at the end inside quotes", "config t s\noption a \"x\\", UCI_ERR_PARSE, nullptr},
	{"NUL byte", std::string("config t s\noption a b\0c\n", 24), UCI_ERR_PARSE, nullptr},
	{"same name, other type", "config t s\nconfig u s\n", UCI_ERR_PARSE, nullptr},
};

void PrintTo(const parse_case &c, std::ostream *os)
{
	*os << c.what;
}

class ParseTest : public UciTest, public ::testing::WithParamInterface<parse_case> {};

TEST_P(ParseTest, LoadsAsExpected)
{
	const parse_case &c = GetParam();
	write("pkg", c.text);
	uci_package *pkg = nullptr;
	ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), c.rc);
	if (c.rc != UCI_OK) {
		EXPECT_EQ(pkg, nullptr);
		// Nothing was loaded: the fixed file loads under the same name.
		write("pkg", "config t s\n");
		EXPECT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
		return;
	}
	ASSERT_NE(pkg, nullptr);
	EXPECT_EQ(render(pkg), c.expected);
	EXPECT_STREQ(pkg->e.name, "pkg");
	EXPECT_EQ(pkg->e.type, UCI_TYPE_PACKAGE);
}

INSTANTIATE_TEST_SUITE_P(Files, ParseTest, ::testing::ValuesIn(cases),
			 [](const auto &info) {
				 std::string n = info.param.what;
				 for (char &ch : n)
					 if (!isalnum(static_cast<unsigned char>(ch)))
						 ch = '_';
				 return n;
			 });

TEST_F(UciTest, AnonymousSectionsGetDistinctGeneratedNames)
{
	write("pkg", "config a\noption x 1\nconfig named n\nconfig a\noption x 1\nconfig a\noption x 2\n");
	uci_package *pkg = nullptr;
	ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
	std::set<std::string> names;
	uci_element *e;
	uci_foreach_element(&pkg->sections, e) {
		uci_section *s = uci_to_section(e);
		ASSERT_NE(s->e.name, nullptr);
		if (s->anonymous) {
			EXPECT_TRUE(std::regex_match(s->e.name, std::regex("cfg[0-9a-f]{6}"))) << s->e.name;
		}
		names.insert(s->e.name);
		EXPECT_EQ(s->package, pkg);
		EXPECT_EQ(s->e.type, UCI_TYPE_SECTION);
	}
	EXPECT_EQ(names.size(), 4u);
	EXPECT_EQ(names.count("n"), 1u);
	// The position is part of the name: the third section is cfg03....
	EXPECT_EQ(std::string(uci_to_section(uci_list_to_element(pkg->sections.next->next->next))->e.name)
			  .substr(0, 5),
		  "cfg03");
}

TEST_F(UciTest, LongValuesAndManyStatementsLoadWhole)
{
	std::string big(1 << 20, 'v');
	std::string text = "config t s\noption big '" + big + "'\n";
	for (int i = 0; i < 2000; ++i)
		text += "list l " + std::to_string(i) + "\n";
	write("pkg", text);
	uci_package *pkg = nullptr;
	ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
	uci_section *s = uci_to_section(uci_list_to_element(pkg->sections.next));
	uci_element *e = nullptr;
	ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "big"), UCI_OK);
	EXPECT_EQ(std::string(uci_to_option(e)->v.string), big);
	ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "l"), UCI_OK);
	int n = 0;
	uci_element *item;
	uci_foreach_element(&uci_to_option(e)->v.list, item) {
		EXPECT_EQ(item->name, std::to_string(n));
		EXPECT_EQ(item->type, UCI_TYPE_ITEM);
		++n;
	}
	EXPECT_EQ(n, 2000);
}

} // namespace
