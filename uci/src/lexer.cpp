/*
 * next_token skips blanks and one comment and reports statement ends. Otherwise it decodes the
 * pieces of one word into the output area, with quoted() handling each quoted piece. Example: a"b
 * c"'d' gives the word ab cd.
 */
#include "lexer.h"

namespace uci_impl {
namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool ends_word(char c)
{
	return is_blank(c) || c == '\n' || c == ';' || c == '#';
}

// Copies one character to the output; false when the output is full.
bool put(lexer &lx, char c)
{
	if (lx.out == lx.out_end)
		return false;
	*lx.out++ = c;
	return true;
}

// Reads a quoted piece; lx.pos is on the opening quote.
bool quoted(lexer &lx)
{
	const char quote = *lx.pos++;
	while (lx.pos < lx.end && *lx.pos != quote) {
		char c = *lx.pos++;
		if (c == '\0')
			return false;
		// Only inside double quotes does a backslash take the next byte as it is, and a backslash
		// before a newline yields nothing. Inside single quotes a backslash is copied.
		if (c == '\\' && quote == '"') {
			if (lx.pos == lx.end)
				return false;
			c = *lx.pos++;
			if (c == '\n')
				continue;
		}
		if (!put(lx, c))
			return false;
	}
	if (lx.pos == lx.end)
		return false;
	++lx.pos;
	return true;
}

} // namespace

token next_token(lexer &lx, std::string_view *word)
{
	while (lx.pos < lx.end && is_blank(*lx.pos))
		++lx.pos;
	if (lx.pos < lx.end && *lx.pos == '#') {
		while (lx.pos < lx.end && *lx.pos != '\n')
			++lx.pos;
	}
	if (lx.pos == lx.end)
		return token::end_of_text;
	if (*lx.pos == '\n' || *lx.pos == ';')
		return *lx.pos++ == '\n' ? token::end_of_line : token::end_of_statement;

	char *start = lx.out;
	while (lx.pos < lx.end && !ends_word(*lx.pos)) {
		if (*lx.pos == '\'' || *lx.pos == '"') {
			if (!quoted(lx))
				return token::error;
		} else if (*lx.pos == '\0' || !put(lx, *lx.pos++)) {
			return token::error;
		}
	}
	*word = std::string_view(start, static_cast<size_t>(lx.out - start));
	if (!put(lx, '\0'))
		return token::error;
	return token::word;
}

void skip_line(lexer &lx)
{
	// Consumes up to and including the newline, or to the end of the text.
	while (lx.pos < lx.end && *lx.pos++ != '\n')
		;
}

} // namespace uci_impl
