/*
 * Small configuration-store library with the interface of the router's uci
 * library, for systems where that library is not installed.
 *
 * It reads packages from the configuration directory (default "/etc/config";
 * a file of the same name in "/var/run/uci" is read instead when there is
 * one) and gives the same structures: a context holding loaded packages, each
 * package a list of sections, each section a list of options, each option a
 * string or a list of items, all linked through struct uci_element.
 *
 * Context flags:
 *  - UCI_FLAG_STRICT: a line that does not parse fails the whole load, and
 *    so do extra words after a statement and a named section given again
 *    with another type. Without it a bad line is skipped (its options go to
 *    the section before it), extra words are ignored and a section given
 *    another type takes the later type, keeping the options of both.
 *  - UCI_FLAG_PERROR: each line that does not parse is reported on stderr.
 *  - UCI_FLAG_SAVED_DELTA: after reading a package, its saved, not yet
 *    committed changes are applied from the file of the same name in the
 *    save directory (default "/tmp/.uci").
 * Nothing is ever written back.
 *
 * The header compiles as C and as C++.
 */
#ifndef UCI_H
#define UCI_H

#include <stdbool.h>
#include <stddef.h>

#define UCI_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
	UCI_OK = 0,
	UCI_ERR_MEM = 1,
	UCI_ERR_INVAL = 2,
	UCI_ERR_NOTFOUND = 3,
	UCI_ERR_IO = 4,
	UCI_ERR_PARSE = 5,
	UCI_ERR_DUPLICATE = 6,
};

enum uci_type {
	UCI_TYPE_UNSPEC = 0,
	UCI_TYPE_DELTA = 1,
	UCI_TYPE_PACKAGE = 2,
	UCI_TYPE_SECTION = 3,
	UCI_TYPE_OPTION = 4,
	UCI_TYPE_PATH = 5,
	UCI_TYPE_BACKEND = 6,
	UCI_TYPE_ITEM = 7,
	UCI_TYPE_HOOK = 8,
};

enum uci_option_type {
	UCI_TYPE_STRING = 0,
	UCI_TYPE_LIST = 1,
};

enum uci_flags {
	UCI_FLAG_STRICT = (1 << 0),
	UCI_FLAG_PERROR = (1 << 1),
	UCI_FLAG_EXPORT_NAME = (1 << 2),
	UCI_FLAG_SAVED_DELTA = (1 << 3),
};

/* Intrusive circular doubly linked list; an empty head points to itself. */
struct uci_list {
	struct uci_list *next;
	struct uci_list *prev;
};

/* First member of every package, section, option and list item. */
struct uci_element {
	struct uci_list list;
	int type;
	char *name;
};

struct uci_mem_chunk;

struct uci_context {
	struct uci_list root; /* loaded packages */
	enum uci_flags flags;
	char *confdir;
	char *savedir;
	int err; /* code of the last failed call */
};

struct uci_package {
	struct uci_element e;
	struct uci_list sections;
	struct uci_context *ctx;
	char *path;
	int n_section;
	struct uci_mem_chunk *mem; /* private: storage of everything in the package */
};

struct uci_section {
	struct uci_element e;
	struct uci_list options;
	struct uci_package *package;
	bool anonymous;
	char *type;
};

struct uci_option {
	struct uci_element e;
	struct uci_section *section;
	enum uci_option_type type;
	union {
		struct uci_list list;
		char *string;
	} v;
};

/* The formatter takes "(char *)(ptr) - offsetof" for a cast: keep it off these. */
/* clang-format off */
#define uci_list_to_element(ptr) \
	((struct uci_element *)((char *)(ptr) - offsetof(struct uci_element, list)))
#define uci_to_package(ptr) \
	((struct uci_package *)((char *)(ptr) - offsetof(struct uci_package, e)))
#define uci_to_section(ptr) \
	((struct uci_section *)((char *)(ptr) - offsetof(struct uci_section, e)))
#define uci_to_option(ptr) \
	((struct uci_option *)((char *)(ptr) - offsetof(struct uci_option, e)))

/* Walks the elements of a list; the body must not remove the current one. */
#define uci_foreach_element(_list, _ptr) \
	for ((_ptr) = uci_list_to_element((_list)->next); \
	     &(_ptr)->list != (_list); \
	     (_ptr) = uci_list_to_element((_ptr)->list.next))
/* clang-format on */

/* New context, or NULL with errno set. Flags: STRICT | SAVED_DELTA. */
UCI_API struct uci_context *uci_alloc_context(void);

/* Frees the context and every package loaded into it. */
UCI_API void uci_free_context(struct uci_context *ctx);

/* Loads the package file confdir/name (or /var/run/uci/name), then its
 * saved changes. Returns UCI_OK, or an error code with
 * nothing loaded and *package left as it was. package may be NULL. */
UCI_API int uci_load(struct uci_context *ctx, const char *name, struct uci_package **package);

/* Finds the element called name in list: UCI_OK with *e set, or
 * UCI_ERR_NOTFOUND with *e set to NULL. */
UCI_API int uci_lookup_next(struct uci_context *ctx, struct uci_element **e, struct uci_list *list,
			    const char *name);

/* Sets the directory that packages are loaded from. */
UCI_API int uci_set_confdir(struct uci_context *ctx, const char *dir);

/* Sets the directory that saved changes are read from. */
UCI_API int uci_set_savedir(struct uci_context *ctx, const char *dir);

#ifdef __cplusplus
}
#endif

#endif
