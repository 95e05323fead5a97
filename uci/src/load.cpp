// Loading a package into a context.
#include "uci.h"

#include "delta.h"
#include "list.h"
#include "mem.h"
#include "parse.h"
#include "read_file.h"
#include "store.h"

#include <cstdlib>
#include <string_view>

using namespace uci_impl;

namespace {

constexpr const char *run_dir = "/var/run/uci";

// A new empty package, allocated in its own storage chain, or nullptr.
uci_package *new_package(uci_context *ctx, const char *name, std::string_view path)
{
	uci_mem_chunk *mem = nullptr;
	// The chain starts empty and mem_alloc creates its first chunk. From here on, allocations go
	// through &pkg->mem, because a new chunk may become the chain's head and pkg->mem must follow
	// it.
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
		// Freeing the chain also frees pkg itself, since pkg lives in it.
		mem_free_all(pkg->mem);
		return nullptr;
	}
	return pkg;
}

int load(uci_context *ctx, const char *name, uci_package **out)
{
	if (!name || !valid_package_name(name))
		return UCI_ERR_INVAL;
	// A name the context already holds is refused rather than replaced.
	if (list_find(&ctx->root, name))
		return UCI_ERR_DUPLICATE;

	// A package kept under the run-time directory stands in for the one
	// in the configuration directory.
	file_text text{};
	char *path = file_path(run_dir, name);
	int rc = path ? read_file(path, &text) : UCI_ERR_MEM;
	// Only a missing run-time file falls back to the configuration directory. Any other error from
	// the first read is returned.
	if (rc == UCI_ERR_NOTFOUND) {
		free(path);
		path = file_path(ctx->confdir, name);
		rc = path ? read_file(path, &text) : UCI_ERR_MEM;
	}
	uci_package *pkg = nullptr;
	if (rc == UCI_OK) {
		pkg = new_package(ctx, name, path);
		rc = pkg ? parse_package(pkg, text.data, text.len) : UCI_ERR_MEM;
		free(text.data);
	}
	// new_package copied the path into the package, so the malloc'd path can go.
	free(path);
	if (rc == UCI_OK && (ctx->flags & UCI_FLAG_SAVED_DELTA))
		rc = apply_saved_changes(ctx, pkg);
	// On failure the package was never linked into the context, so freeing its chain leaves the
	// context as it was.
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
