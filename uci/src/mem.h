// Storage of one loaded package: every structure and string of the package
// comes from a chain of malloc'd chunks that is freed in one go when the
// package goes away, so a half-parsed package is released just as easily.
#pragma once

#include <cstddef>
#include <string_view>

struct uci_mem_chunk;

namespace uci_impl {

// Zeroed, suitably aligned storage of n bytes, or nullptr when out of memory.
void *mem_alloc(uci_mem_chunk **chain, size_t n);

// NUL-terminated copy of s, or nullptr when out of memory.
char *mem_strdup(uci_mem_chunk **chain, std::string_view s);

// Frees every chunk of the chain.
void mem_free_all(uci_mem_chunk *chain);

template <typename T>
T *mem_new(uci_mem_chunk **chain)
{
	return static_cast<T *>(mem_alloc(chain, sizeof(T)));
}

} // namespace uci_impl
