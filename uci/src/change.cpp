/*
 * Applies one parsed change to a loaded package. apply_change finds the named section and, for an
 * option change, its option, then picks the edit by command character. It calls the store
 * functions, or the local helpers that move a section or drop list items. A missing target or a
 * value that fails its check makes the change do nothing.
 */
#include "change.h"

#include "list.h"
#include "mem.h"
#include "store.h"

namespace uci_impl {
namespace {

// Accepts one to five decimal digits, so the result stays below 100000 and cannot overflow
// unsigned: "12" gives 12, while "" and "1a" fail.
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

// The position counts from the first section once s is taken out. With A,B,C, moving C to 1 stops
// at B and gives A,C,B. A position past the end stops at the head, which appends.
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

} // namespace

bool apply_change(uci_package *pkg, const change &c)
{
	uci_section *s = find_section(pkg, c.section);
	// o stays null for a section change or a missing section, and the cases below rely on that.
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
		// A rename onto a name already used in the same list is ignored. A renamed section stops
		// being anonymous.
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

} // namespace uci_impl
