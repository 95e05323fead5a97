#include "parse.h"

#include "lexer.h"
#include "list.h"
#include "store.h"

#include <cstdio>
#include <cstdlib>

namespace uci_impl {
namespace {

// A statement has a keyword and at most two arguments; a fourth word is
// kept only to notice that there are too many, later ones are dropped.
constexpr int max_words = 4;

struct statement {
	std::string_view word[max_words];
	int count;
};

struct parser {
	uci_package *pkg;
	uci_section *section; // the section that options go to
	bool strict;
	const char *why; // what was wrong with the last statement
};

int parse_error(parser &p, const char *why)
{
	p.why = why;
	return UCI_ERR_PARSE;
}

// Words after a complete statement are an error only in strict mode;
// otherwise they are ignored.
bool too_many(const parser &p, const statement &st, int words)
{
	return p.strict && st.count > words;
}

int do_package(parser &p, const statement &st)
{
	if (st.count < 2 || !valid_package_name(st.word[1]))
		return parse_error(p, "invalid package name");
	if (too_many(p, st, 2))
		return parse_error(p, "too many arguments");
	p.section = nullptr;
	return UCI_OK;
}

int do_config(parser &p, const statement &st)
{
	if (st.count < 2 || !valid_type(st.word[1]))
		return parse_error(p, "invalid section type");
	if (too_many(p, st, 3))
		return parse_error(p, "too many arguments");
	std::string_view name = st.count >= 3 ? st.word[2] : std::string_view();
	if (!name.empty()) {
		if (!valid_name(name))
			return parse_error(p, "invalid section name");
		// A section named again continues the earlier one; given another
		// type it takes the new type, which strict mode refuses.
		if (uci_element *e = list_find(&p.pkg->sections, name)) {
			uci_section *s = uci_to_section(e);
			if (s->type != st.word[1]) {
				if (p.strict)
					return parse_error(p,
							   "section named again with another type");
				if (!set_section_type(s, st.word[1]))
					return UCI_ERR_MEM;
			}
			p.section = s;
			return UCI_OK;
		}
	}
	uci_section *s = add_section(p.pkg, st.word[1], name);
	if (!s)
		return UCI_ERR_MEM;
	p.section = s;
	return UCI_OK;
}

int do_option(parser &p, const statement &st, bool list)
{
	if (!p.section)
		return parse_error(p, "option outside a section");
	if (st.count < 2 || !valid_name(st.word[1]))
		return parse_error(p, "invalid option name");
	if (too_many(p, st, 3))
		return parse_error(p, "too many arguments");
	std::string_view value = st.count >= 3 ? st.word[2] : std::string_view();
	bool ok = list ? add_list_item(p.section, st.word[1], value)
		       : set_option(p.section, st.word[1], value);
	return ok ? UCI_OK : UCI_ERR_MEM;
}

// Keywords are written in full or as their first letter alone.
bool is_keyword(std::string_view word, std::string_view keyword)
{
	return word == keyword || (word.size() == 1 && word[0] == keyword[0]);
}

int do_statement(parser &p, const statement &st)
{
	if (st.count == 0)
		return UCI_OK;
	if (is_keyword(st.word[0], "config"))
		return do_config(p, st);
	if (is_keyword(st.word[0], "option"))
		return do_option(p, st, false);
	if (is_keyword(st.word[0], "list"))
		return do_option(p, st, true);
	if (is_keyword(st.word[0], "package"))
		return do_package(p, st);
	return parse_error(p, "invalid command");
}

void report(const parser &p, const char *text, const char *at)
{
	unsigned line = 1;
	for (const char *c = text; c < at; ++c)
		line += *c == '\n';
	fprintf(stderr, "uci: %s: line %u: %s\n", p.pkg->e.name, line, p.why);
}

} // namespace

int parse_package(uci_package *pkg, const char *text, size_t len)
{
	auto *scratch = static_cast<char *>(malloc(len + 1));
	if (!scratch)
		return UCI_ERR_MEM;

	const uci_context *ctx = pkg->ctx;
	lexer lx{text, text + len, scratch, scratch + len + 1};
	parser p{pkg, nullptr, (ctx->flags & UCI_FLAG_STRICT) != 0, nullptr};
	statement st{};
	const char *line_start = text;
	int rc = UCI_OK;
	for (;;) {
		std::string_view w;
		token t = next_token(lx, &w);
		if (t == token::word) {
			if (st.count < max_words)
				st.word[st.count++] = w;
			continue;
		}
		rc = t == token::error ? parse_error(p, "unreadable word") : do_statement(p, st);
		if (rc == UCI_ERR_PARSE) {
			if (ctx->flags & UCI_FLAG_PERROR)
				report(p, text, line_start);
			if (p.strict)
				break;
			// The rest of a failed line is dropped, and reading goes on.
			if (t != token::end_of_line)
				skip_line(lx);
			t = lx.pos < lx.end ? token::end_of_line : token::end_of_text;
			rc = UCI_OK;
		}
		if (rc != UCI_OK || t == token::end_of_text)
			break;
		if (t == token::end_of_line)
			line_start = lx.pos;
		st.count = 0;
		lx.out = scratch;
	}
	free(scratch);
	if (rc == UCI_OK && !name_anonymous_sections(pkg))
		rc = UCI_ERR_MEM;
	return rc;
}

} // namespace uci_impl
