// Splits package text into words and statements.
//
// A statement ends at a newline, at ';' or at the end of the text; '#'
// outside quotes starts a comment that runs to the end of the line. A NUL
// byte is never part of valid text. A word
// is made of pieces written without blanks between them: bare text, text in
// single quotes (taken as it stands) and text in double quotes, where a
// backslash takes the next character as it is and a backslash before a
// newline joins the lines. Quoted text may span lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace uci_impl {

// end_of_line ends a statement at a newline, end_of_statement at ';'.
enum class token { word, end_of_statement, end_of_line, end_of_text, error };

struct lexer {
	const char *pos;
	const char *end;
	char *out; // decoded words are written here, NUL-terminated
	char *out_end;
};

// Reads the next word into *word (pointing into the output area) or reports
// the end of a statement or of the text. An unterminated quote, or an
// output area too small, gives error; room for the length of the text plus
// one is always enough.
token next_token(lexer &lx, std::string_view *word);

// Drops the rest of the current line, after a token or an error, so that
// reading goes on with the next line.
void skip_line(lexer &lx);

} // namespace uci_impl
