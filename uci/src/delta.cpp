/*
 * Replays a package's saved change file. The file is read whole and split into lines by the lexer.
 * Each line that is a single word becomes a change, and the changes for this package apply in file
 * order until memory runs out.
 */
#include "delta.h"

#include "change.h"
#include "lexer.h"
#include "read_file.h"
#include "store.h"

#include <cstdlib>

namespace uci_impl {
namespace {

// Example: "-net.lan.ip=1" gives command '-', package "net", section "lan", option "ip" and value
// "1". The value is cut at the first '=' before any dot is sought, so it may contain dots. A third
// dot stays inside the option, which then fails valid_name.
bool split_change(std::string_view word, change *c)
{
	*c = change{};
	if (!word.empty() && std::string_view("-+@^|~").find(word[0]) != std::string_view::npos) {
		c->command = word[0];
		word.remove_prefix(1);
	}
	// Split without substr(), which may throw: the library has no C++ runtime.
	size_t eq = word.find('=');
	if (eq != std::string_view::npos) {
		c->value = std::string_view(word.data() + eq + 1, word.size() - eq - 1);
		c->has_value = true;
		word = std::string_view(word.data(), eq);
	}
	size_t dot = word.find('.');
	if (dot == std::string_view::npos)
		return false;
	c->package = std::string_view(word.data(), dot);
	c->section = std::string_view(word.data() + dot + 1, word.size() - dot - 1);
	dot = c->section.find('.');
	if (dot != std::string_view::npos) {
		c->option =
			std::string_view(c->section.data() + dot + 1, c->section.size() - dot - 1);
		c->section = std::string_view(c->section.data(), dot);
		if (!valid_name(c->option))
			return false;
	}
	return valid_name(c->section);
}

} // namespace

int apply_saved_changes(uci_context *ctx, uci_package *pkg)
{
	char *path = file_path(ctx->savedir, pkg->e.name);
	if (!path)
		return UCI_ERR_MEM;
	file_text text{};
	int rc = read_file(path, &text);
	free(path);
	if (rc != UCI_OK) // no change file, or none that can be read
		return rc == UCI_ERR_MEM ? rc : UCI_OK;

	auto *scratch = static_cast<char *>(malloc(text.len + 1));
	if (!scratch) {
		free(text.data);
		return UCI_ERR_MEM;
	}
	lexer lx{text.data, text.data + text.len, scratch, scratch + text.len + 1};
	rc = UCI_OK;
	for (token t = token::end_of_line; t != token::end_of_text && rc == UCI_OK;) {
		// A line is one word, its value usually quoted; anything more
		// makes it unreadable.
		std::string_view word, extra;
		// Resetting the output each line reuses scratch, so word stays valid only until the next
		// reset.
		lx.out = scratch;
		t = next_token(lx, &word);
		if (t == token::error)
			skip_line(lx);
		if (t != token::word)
			continue;
		t = next_token(lx, &extra);
		// t is set to end_of_line so the loop goes on even when skip_line reached the end; the
		// next read then returns end_of_text.
		if (t != token::end_of_line && t != token::end_of_text) {
			skip_line(lx);
			t = token::end_of_line;
			continue;
		}
		change c;
		if (split_change(word, &c) && c.package == pkg->e.name && !apply_change(pkg, c))
			rc = UCI_ERR_MEM;
	}
	free(scratch);
	free(text.data);
	return rc;
}

} // namespace uci_impl
