// Reads a whole package file the way every configuration reader on the
// router does: stat() (it must be a regular file), open(O_RDONLY), a shared
// flock() held while reading, and a stdio stream on the descriptor.
#pragma once

#include <cstddef>

namespace uci_impl {

struct file_text {
	char *data; // malloc'd, never NULL on success; the caller frees it
	size_t len;
};

// "dir/name" in a malloc'd string, or nullptr when out of memory.
char *file_path(const char *dir, const char *name);

// UCI_OK with *out filled; UCI_ERR_NOTFOUND when there is no such file;
// UCI_ERR_IO when it is not a regular file or cannot be read;
// UCI_ERR_MEM when out of memory.
int read_file(const char *path, file_text *out);

} // namespace uci_impl
