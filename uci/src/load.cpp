// Loading a package into a context.
#include "uci.h"

#include "list.h"
#include "mem.h"
#include "parse.h"
#include "read_file.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace uci_impl;

namespace {

// Package names: letters, digits, '_' and '-'. This also keeps a name from
// reaching outside the configuration directory.
bool valid_package_name(const char *name)
{
	if (!name || !*name)
		return false;
	for (const char *c = name; *c; ++c) {
		bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
			  (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
		if (!ok)
			return false;
	}
	return true;
}

// A new empty package, allocated in its own storage chain, or nullptr.
uci_package *new_package(uci_context *ctx, const char *name, std::string_view path)
{
	uci_mem_chunk *mem = nullptr;
	auto *pkg = mem_new<uci_package>(&mem);
	if (!pkg)
		return nullptr;
	pkg->mem = mem;
	pkg->e.type = UCI_TYPE_PACKAGE;
	pkg->ctx = ctx;
	list_init(&pkg->e.list);
	list_init(&pkg->sections);
	if (!(pkg->e.name = mem_strdup(&pkg->mem, name)) ||
	    !(pkg->path = mem_strdup(&pkg->mem, path))) {
		mem_free_all(pkg->mem);
		return nullptr;
	}
	return pkg;
}

int load(uci_context *ctx, const char *name, uci_package **out)
{
	if (!valid_package_name(name))
		return UCI_ERR_INVAL;
	if (list_find(&ctx->root, name))
		return UCI_ERR_DUPLICATE;

	size_t dir_len = strlen(ctx->confdir);
	size_t name_len = strlen(name);
	auto *path = static_cast<char *>(malloc(dir_len + name_len + 2));
	if (!path)
		return UCI_ERR_MEM;
	memcpy(path, ctx->confdir, dir_len);
	path[dir_len] = '/';
	memcpy(path + dir_len + 1, name, name_len + 1);

	file_text text{};
	int rc = read_file(path, &text);
	uci_package *pkg = nullptr;
	if (rc == UCI_OK) {
		pkg = new_package(ctx, name, std::string_view(path, dir_len + 1 + name_len));
		rc = pkg ? parse_package(pkg, text.data, text.len) : UCI_ERR_MEM;
		free(text.data);
	}
	free(path);
	if (rc != UCI_OK) {
		if (pkg)
			mem_free_all(pkg->mem);
		return rc;
	}
	list_add_tail(&ctx->root, &pkg->e.list);
	if (out)
		*out = pkg;
	return UCI_OK;
}

} // namespace

extern "C" UCI_API int uci_load(struct uci_context *ctx, const char *name,
				struct uci_package **package)
{
	if (!ctx)
		return UCI_ERR_INVAL;
	int rc = load(ctx, name, package);
	if (rc != UCI_OK)
		ctx->err = rc;
	return rc;
}
