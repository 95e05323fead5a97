// Context life cycle, configuration directory and element lookup.
#include "uci.h"

#include "list.h"
#include "mem.h"

#include <cstdlib>
#include <cstring>

using namespace uci_impl;

extern "C" {

UCI_API struct uci_context *uci_alloc_context(void)
{
	// calloc zeroes every field, so a half-built context can go to uci_free_context, where
	// free(nullptr) does nothing.
	auto *ctx = static_cast<uci_context *>(calloc(1, sizeof(uci_context)));
	if (!ctx)
		return nullptr;
	list_init(&ctx->root);
	ctx->flags = static_cast<uci_flags>(UCI_FLAG_STRICT | UCI_FLAG_SAVED_DELTA);
	ctx->confdir = strdup("/etc/config");
	ctx->savedir = strdup("/tmp/.uci");
	if (!ctx->confdir || !ctx->savedir) {
		uci_free_context(ctx);
		return nullptr;
	}
	return ctx;
}

UCI_API void uci_free_context(struct uci_context *ctx)
{
	if (!ctx)
		return;
	// Each package's structures, the package itself included, live in its own chunk chain. The
	// package is unlinked while that memory still exists, and only then is the chain freed.
	while (ctx->root.next != &ctx->root) {
		uci_package *pkg = uci_to_package(uci_list_to_element(ctx->root.next));
		list_del(&pkg->e.list);
		mem_free_all(pkg->mem);
	}
	free(ctx->confdir);
	free(ctx->savedir);
	free(ctx);
}

namespace {

// Replaces the directory held in *slot by a copy of dir.
int set_dir(uci_context *ctx, char **slot, const char *dir)
{
	// Without a context there is nowhere to record the error, so only the code is returned.
	if (!ctx)
		return UCI_ERR_INVAL;
	if (!dir || !*dir)
		return ctx->err = UCI_ERR_INVAL;
	char *copy = strdup(dir);
	if (!copy)
		return ctx->err = UCI_ERR_MEM;
	// The copy is made before the old directory is freed, so on failure the previous setting
	// stays.
	free(*slot);
	*slot = copy;
	return UCI_OK;
}

} // namespace

UCI_API int uci_set_confdir(struct uci_context *ctx, const char *dir)
{
	return set_dir(ctx, ctx ? &ctx->confdir : nullptr, dir);
}

UCI_API int uci_set_savedir(struct uci_context *ctx, const char *dir)
{
	return set_dir(ctx, ctx ? &ctx->savedir : nullptr, dir);
}

UCI_API int uci_lookup_next(struct uci_context *ctx, struct uci_element **e, struct uci_list *list,
			    const char *name)
{
	if (!ctx)
		return UCI_ERR_INVAL;
	if (!e || !list || !name)
		return ctx->err = UCI_ERR_INVAL;
	*e = list_find(list, name);
	if (!*e)
		return ctx->err = UCI_ERR_NOTFOUND;
	return UCI_OK;
}

} // extern "C"
