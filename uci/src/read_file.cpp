#include "read_file.h"

#include "uci.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uci_impl {
namespace {

struct stream_guard {
	FILE *f;
	~stream_guard()
	{
		fclose(f);
	} // also drops the lock
};

// Reads the stream to its end into a malloc'd buffer; the size from stat
// is only a first guess, since the file may change under a shared lock.
int read_all(FILE *f, size_t guess, file_text *out)
{
	size_t cap = guess + 1;
	size_t len = 0;
	auto *buf = static_cast<char *>(malloc(cap));
	if (!buf)
		return UCI_ERR_MEM;
	for (;;) {
		len += fread(buf + len, 1, cap - len, f);
		if (ferror(f)) {
			free(buf);
			return UCI_ERR_IO;
		}
		if (len < cap)
			break;
		char *bigger =
			cap <= SIZE_MAX / 2 ? static_cast<char *>(realloc(buf, cap * 2)) : nullptr;
		if (!bigger) {
			free(buf);
			return UCI_ERR_MEM;
		}
		buf = bigger;
		cap *= 2;
	}
	out->data = buf;
	out->len = len;
	return UCI_OK;
}

} // namespace

char *file_path(const char *dir, const char *name)
{
	size_t dir_len = strlen(dir);
	size_t name_len = strlen(name);
	size_t size = dir_len + name_len + 2;
	auto *path = static_cast<char *>(malloc(size));
	if (!path)
		return nullptr;
	snprintf(path, size, "%s/%s", dir, name);
	return path;
}

int read_file(const char *path, file_text *out)
{
	struct stat st;
	if (stat(path, &st) != 0)
		return errno == ENOENT || errno == ENOTDIR ? UCI_ERR_NOTFOUND : UCI_ERR_IO;
	if (!S_ISREG(st.st_mode))
		return UCI_ERR_IO;

	int fd = open(path, O_RDONLY);
	if (fd < 0)
		return errno == ENOENT ? UCI_ERR_NOTFOUND : UCI_ERR_IO;
	if (flock(fd, LOCK_SH) != 0) {
		close(fd);
		return UCI_ERR_IO;
	}
	FILE *f = fdopen(fd, "r");
	if (!f) {
		close(fd);
		return UCI_ERR_IO;
	}
	stream_guard guard{f};
	return read_all(f, static_cast<size_t>(st.st_size), out);
}

} // namespace uci_impl
