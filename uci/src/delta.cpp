#include "delta.h"

#include "lexer.h"
#include "list.h"
#include "mem.h"
#include "read_file.h"
#include "store.h"

#include <cstdlib>
#include <cstring>

namespace uci_impl {
namespace {

// One line: an optional command character, "package.section[.option]" and
// an optional "=value".
struct change {
	char command;
	std::string_view package, section, option, value;
	bool has_value;
};

bool split_change(std::string_view word, change *c)
{
	*c = change{};
	if (!word.empty() && strchr("-+@^|~", word[0])) {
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
		c->option = std::string_view(c->section.data() + dot + 1, c->section.size() - dot - 1);
		c->section = std::string_view(c->section.data(), dot);
		if (!valid_name(c->option))
			return false;
	}
	return valid_name(c->section);
}

bool valid_position(std::string_view s, unsigned *pos)
{
	if (s.empty() || s.size() > 5)
		return false;
	*pos = 0;
	for (char ch : s) {
		if (ch < '0' || ch > '9')
			return false;
		*pos = *pos * 10 + static_cast<unsigned>(ch - '0');
	}
	return true;
}

void move_section(uci_package *pkg, uci_section *s, unsigned pos)
{
	list_del(&s->e.list);
	uci_list *at = pkg->sections.next;
	while (pos-- > 0 && at != &pkg->sections)
		at = at->next;
	list_add_tail(at, &s->e.list); // inserts before at
}

// Removes the items equal to value; a list left empty goes away.
void remove_item(uci_option *o, std::string_view value)
{
	for (uci_list *n = o->v.list.next; n != &o->v.list;) {
		uci_list *next = n->next;
		if (value == uci_list_to_element(n)->name)
			list_del(n);
		n = next;
	}
	if (o->v.list.next == &o->v.list)
		list_del(&o->e.list);
}

// Applies one change; false only when out of memory. A change whose
// target is missing or whose value does not fit does nothing.
bool apply(uci_package *pkg, const change &c)
{
	uci_section *s = find_section(pkg, c.section);
	uci_option *o = s && !c.option.empty() ? find_option(s, c.option) : nullptr;
	bool on_section = c.option.empty();
	unsigned pos = 0;

	switch (c.command) {
	case 0:
		if (!c.has_value)
			return true;
		if (!on_section)
			return !s || set_option(s, c.option, c.value);
		if (!valid_type(c.value))
			return true;
		if (s)
			return set_section_type(s, c.value);
		return add_section(pkg, c.value, c.section) != nullptr;
	case '-':
		if (on_section && s)
			remove_section(s);
		else if (o)
			list_del(&o->e.list);
		return true;
	case '+':
		if (s || !on_section || !valid_type(c.value))
			return true;
		if (!(s = add_section(pkg, c.value, c.section)))
			return false;
		s->anonymous = true;
		return true;
	case '@':
		if (!valid_name(c.value))
			return true;
		if (on_section && s && !find_section(pkg, c.value)) {
			if (!(s->e.name = mem_strdup(&pkg->mem, c.value)))
				return false;
			s->anonymous = false;
		} else if (o && !find_option(s, c.value)) {
			return (o->e.name = mem_strdup(&pkg->mem, c.value)) != nullptr;
		}
		return true;
	case '^':
		if (on_section && s && valid_position(c.value, &pos))
			move_section(pkg, s, pos);
		return true;
	case '|':
		return !s || on_section || add_list_item(s, c.option, c.value);
	case '~':
		if (o && o->type == UCI_TYPE_LIST)
			remove_item(o, c.value);
		return true;
	}
	return true;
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
		lx.out = scratch;
		t = next_token(lx, &word);
		if (t == token::error)
			skip_line(lx);
		if (t != token::word)
			continue;
		t = next_token(lx, &extra);
		if (t != token::end_of_line && t != token::end_of_text) {
			skip_line(lx);
			t = token::end_of_line;
			continue;
		}
		change c;
		if (split_change(word, &c) && c.package == pkg->e.name && !apply(pkg, c))
			rc = UCI_ERR_MEM;
	}
	free(scratch);
	free(text.data);
	return rc;
}

} // namespace uci_impl
