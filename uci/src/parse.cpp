#include "parse.h"

#include "lexer.h"
#include "list.h"
#include "store.h"

#include <cstdlib>
#include <cstring>

namespace uci_impl {
namespace {

// A statement has a keyword and at most two arguments; a fourth word is
// kept only to notice that there are too many.
constexpr int max_words = 4;

struct statement {
	std::string_view word[max_words];
	int count;
};

// Option and section names: letters, digits and '_'.
bool valid_name(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
			  (c >= '0' && c <= '9') || c == '_';
		if (!ok)
			return false;
	}
	return true;
}

// Section types: printable characters without blanks, so that types such as
// "wifi-iface" or "bridge-vlan" are accepted.
bool valid_type(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		if (c <= ' ' || c > '~')
			return false;
	}
	return true;
}

struct parser {
	uci_package *pkg;
	uci_section *section; // the section that options go to
};

int do_config(parser &p, const statement &st)
{
	if (st.count < 2 || st.count > 3 || !valid_type(st.word[1]))
		return UCI_ERR_PARSE;
	std::string_view name = st.count == 3 ? st.word[2] : std::string_view();
	if (!name.empty()) {
		if (!valid_name(name))
			return UCI_ERR_PARSE;
		// A section named again continues the earlier one.
		if (uci_element *e = list_find(&p.pkg->sections, name)) {
			p.section = uci_to_section(e);
			return p.section->type == st.word[1] ? UCI_OK : UCI_ERR_PARSE;
		}
	}
	p.section = add_section(p.pkg, st.word[1], name);
	return p.section ? UCI_OK : UCI_ERR_MEM;
}

int do_option(parser &p, const statement &st, bool list)
{
	if (!p.section || st.count < 2 || st.count > 3 || !valid_name(st.word[1]))
		return UCI_ERR_PARSE;
	std::string_view value = st.count == 3 ? st.word[2] : std::string_view();
	bool ok = list ? add_list_item(p.section, st.word[1], value)
		       : set_option(p.section, st.word[1], value);
	return ok ? UCI_OK : UCI_ERR_MEM;
}

int do_statement(parser &p, const statement &st)
{
	if (st.count == 0)
		return UCI_OK;
	if (st.word[0] == "config")
		return do_config(p, st);
	if (st.word[0] == "option")
		return do_option(p, st, false);
	if (st.word[0] == "list")
		return do_option(p, st, true);
	return UCI_ERR_PARSE;
}

} // namespace

int parse_package(uci_package *pkg, const char *text, size_t len)
{
	if (memchr(text, '\0', len))
		return UCI_ERR_PARSE;
	auto *scratch = static_cast<char *>(malloc(len + 1));
	if (!scratch)
		return UCI_ERR_MEM;

	lexer lx{text, text + len, scratch, scratch + len + 1};
	parser p{pkg, nullptr};
	statement st{};
	int rc = UCI_OK;
	for (;;) {
		std::string_view w;
		token t = next_token(lx, &w);
		if (t == token::error) {
			rc = UCI_ERR_PARSE;
			break;
		}
		if (t == token::word) {
			if (st.count == max_words) {
				rc = UCI_ERR_PARSE;
				break;
			}
			st.word[st.count++] = w;
			continue;
		}
		rc = do_statement(p, st);
		if (rc != UCI_OK || t == token::end_of_text)
			break;
		st.count = 0;
		lx.out = scratch;
	}
	free(scratch);
	if (rc == UCI_OK && !name_anonymous_sections(pkg))
		rc = UCI_ERR_MEM;
	return rc;
}

} // namespace uci_impl
