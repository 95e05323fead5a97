/*
 * Bump allocator. Each chunk is a header, rounded up to max_align_t alignment, followed by data
 * handed out in aligned steps from used. Memory is only ever freed as a whole chain.
 */
#include "mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct uci_mem_chunk {
	uci_mem_chunk *next;
	size_t used;
	size_t size;
};

namespace uci_impl {
namespace {

constexpr size_t align = alignof(std::max_align_t);
constexpr size_t header = (sizeof(uci_mem_chunk) + align - 1) / align * align;
constexpr size_t chunk_size = 4096;

unsigned char *chunk_data(uci_mem_chunk *c)
{
	return reinterpret_cast<unsigned char *>(c) + header;
}

} // namespace

void *mem_alloc(uci_mem_chunk **chain, size_t n)
{
	// Keeps the rounding below, and header plus size, from overflowing size_t.
	if (n > SIZE_MAX - header - align)
		return nullptr;
	// Example with 16-byte alignment: n = 5 gives need 16. n = 2000 is over a quarter chunk
	// (1024), so it gets a 2000-byte chunk of its own.
	size_t need = (n + align - 1) / align * align;
	uci_mem_chunk *c = *chain;
	if (!c || c->size - c->used < need) {
		// Large requests get a chunk of their own placed behind the
		// current one, so the space left in the current one stays usable.
		size_t size = need > chunk_size / 4 ? need : chunk_size;
		auto *fresh = static_cast<uci_mem_chunk *>(malloc(header + size));
		if (!fresh)
			return nullptr;
		fresh->used = 0;
		fresh->size = size;
		if (c && size == need) {
			fresh->next = c->next;
			c->next = fresh;
		} else {
			fresh->next = c;
			*chain = fresh;
		}
		c = fresh;
	}
	void *p = chunk_data(c) + c->used;
	c->used += need;
	// Only the n requested bytes are zeroed, and mem_strdup relies on this for its terminating
	// NUL.
	memset(p, 0, n);
	return p;
}

char *mem_strdup(uci_mem_chunk **chain, std::string_view s)
{
	auto *p = static_cast<char *>(mem_alloc(chain, s.size() + 1));
	if (p && !s.empty())
		memcpy(p, s.data(), s.size());
	return p;
}

void mem_free_all(uci_mem_chunk *chain)
{
	while (chain) {
		uci_mem_chunk *next = chain->next;
		free(chain);
		chain = next;
	}
}

} // namespace uci_impl
