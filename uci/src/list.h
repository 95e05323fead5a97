// Operations on the intrusive circular lists of struct uci_list.
#pragma once

#include "uci.h"

#include <string_view>

namespace uci_impl {

inline void list_init(uci_list *head)
{
	head->next = head;
	head->prev = head;
}

inline void list_add_tail(uci_list *head, uci_list *node)
{
	node->prev = head->prev;
	node->next = head;
	head->prev->next = node;
	head->prev = node;
}

inline void list_del(uci_list *node)
{
	node->prev->next = node->next;
	node->next->prev = node->prev;
	list_init(node);
}

// First element of the list whose name is name, or nullptr.
inline uci_element *list_find(uci_list *head, std::string_view name)
{
	for (uci_list *n = head->next; n != head; n = n->next) {
		uci_element *e = uci_list_to_element(n);
		if (e->name && name == e->name)
			return e;
	}
	return nullptr;
}

} // namespace uci_impl
