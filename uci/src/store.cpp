/*
 * Builds and edits a package's element tree: sections hang off the package, options off each
 * section and items off each list option, all from the package's chunk chain. Removing an element
 * only unlinks it, and its memory stays until the chain is freed. Anonymous sections have no name,
 * so list_find skips them until name_anonymous_sections names them.
 */
#include "store.h"

#include "list.h"
#include "mem.h"

#include <cstdint>
#include <cstdio>

namespace uci_impl {
namespace {

uci_option *new_option(uci_section *s, std::string_view name)
{
	uci_mem_chunk **mem = &s->package->mem;
	auto *o = mem_new<uci_option>(mem);
	// If the name copy fails, the option is left unlinked and its bytes stay in the chain.
	if (!o || !(o->e.name = mem_strdup(mem, name)))
		return nullptr;
	o->e.type = UCI_TYPE_OPTION;
	o->section = s;
	list_add_tail(&s->options, &o->e.list);
	return o;
}

bool append_item(uci_option *o, std::string_view value)
{
	uci_mem_chunk **mem = &o->section->package->mem;
	auto *item = mem_new<uci_element>(mem);
	if (!item || !(item->name = mem_strdup(mem, value)))
		return false;
	item->type = UCI_TYPE_ITEM;
	list_add_tail(&o->v.list, &item->list);
	return true;
}

// FNV-1a over a string and its terminating NUL, so "ab","c" and "a","bc"
// hash differently.
uint32_t hash_text(uint32_t h, const char *s)
{
	do {
		h ^= static_cast<unsigned char>(*s);
		h *= 16777619u;
	} while (*s++);
	return h;
}

uint32_t hash_section(const uci_section *s)
{
	// Hashing starts from the FNV-1a offset basis. It then takes the type, each option name and
	// each value or list item in list order, so reordering options changes the result.
	uint32_t h = hash_text(2166136261u, s->type);
	for (uci_list *n = s->options.next; n != &s->options; n = n->next) {
		const uci_option *o = uci_to_option(uci_list_to_element(n));
		h = hash_text(h, o->e.name);
		if (o->type == UCI_TYPE_STRING) {
			h = hash_text(h, o->v.string);
			continue;
		}
		for (uci_list *i = o->v.list.next; i != &o->v.list; i = i->next)
			h = hash_text(h, uci_list_to_element(i)->name);
	}
	return h;
}

} // namespace

uci_section *find_section(uci_package *pkg, std::string_view name)
{
	uci_element *e = list_find(&pkg->sections, name);
	return e ? uci_to_section(e) : nullptr;
}

uci_option *find_option(uci_section *s, std::string_view name)
{
	uci_element *e = list_find(&s->options, name);
	return e ? uci_to_option(e) : nullptr;
}

uci_section *add_section(uci_package *pkg, std::string_view type, std::string_view name)
{
	auto *s = mem_new<uci_section>(&pkg->mem);
	if (!s || !(s->type = mem_strdup(&pkg->mem, type)))
		return nullptr;
	// On failure the section is not linked yet, so the package is unchanged apart from used chunk
	// space.
	if (!name.empty() && !(s->e.name = mem_strdup(&pkg->mem, name)))
		return nullptr;
	s->e.type = UCI_TYPE_SECTION;
	s->anonymous = name.empty();
	s->package = pkg;
	list_init(&s->options);
	list_add_tail(&pkg->sections, &s->e.list);
	pkg->n_section++;
	return s;
}

bool set_section_type(uci_section *s, std::string_view type)
{
	char *copy = mem_strdup(&s->package->mem, type);
	if (!copy)
		return false;
	s->type = copy;
	return true;
}

void remove_section(uci_section *s)
{
	list_del(&s->e.list);
	// The options stay attached to the unlinked section. n_section counts only linked sections.
	s->package->n_section--;
}

bool set_option(uci_section *s, std::string_view name, std::string_view value)
{
	uci_option *o = find_option(s, name);
	// With an empty value, an existing option is removed and a missing one is not created.
	if (value.empty()) {
		if (o)
			list_del(&o->e.list);
		return true;
	}
	if (!o && !(o = new_option(s, name)))
		return false;
	char *copy = mem_strdup(&s->package->mem, value);
	if (!copy)
		return false;
	o->type = UCI_TYPE_STRING;
	o->v.string = copy;
	return true;
}

bool add_list_item(uci_section *s, std::string_view name, std::string_view value)
{
	if (value.empty())
		return true;
	uci_option *o = find_option(s, name);
	if (!o) {
		if (!(o = new_option(s, name)))
			return false;
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
	} else if (o->type == UCI_TYPE_STRING) {
		const char *first = o->v.string;
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
		if (!append_item(o, first))
			return false;
	}
	return append_item(o, value);
}

bool name_anonymous_sections(uci_package *pkg)
{
	unsigned index = 0;
	for (uci_list *n = pkg->sections.next; n != &pkg->sections; n = n->next) {
		uci_section *s = uci_to_section(uci_list_to_element(n));
		// index counts every section, named ones included. Only its low byte is printed, so it
		// wraps after 255.
		++index;
		if (!s->anonymous)
			continue;
		uint32_t h = hash_section(s);
		char name[16];
		// The hash's high half is folded into its low 16 bits. Example: the third section with
		// folded hash 0x1a2b becomes "cfg031a2b", ten bytes with the NUL.
		snprintf(name, sizeof name, "cfg%02x%04x", index & 0xffu,
			 static_cast<unsigned>((h ^ (h >> 16)) & 0xffffu));
		if (!(s->e.name = mem_strdup(&pkg->mem, name)))
			return false;
	}
	return true;
}

} // namespace uci_impl
