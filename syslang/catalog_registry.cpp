// Loading, activating and closing catalogs.
#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog_state.h"
#include "results.h"

namespace syslang {

catalog *catalog_list = nullptr;
catalog *active_catalog = nullptr;
catalog_walk *catalog_walks = nullptr;

namespace {

// A file name has at most NAME_MAX bytes, so a longer pattern matches nothing.
constexpr size_t pattern_size = NAME_MAX + 1;
constexpr size_t path_size = 4096;

// Builds "*.<tag>.tcf" with fnmatch's special characters in the tag escaped,
// so that a tag only ever matches its own archives. False when it won't fit.
bool build_pattern(const char *lang, char (&pattern)[pattern_size]) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= pattern_size) return false;
    pattern[n++] = c;
    return true;
  };
  if (!put('*') || !put('.')) return false;
  for (const char *p = lang; *p != '\0'; ++p) {
    if (strchr("*?[\\", *p) != nullptr && !put('\\')) return false;
    if (!put(*p)) return false;
  }
  for (const char *p = ".tcf"; *p != '\0'; ++p)
    if (!put(*p)) return false;
  pattern[n] = '\0';
  return true;
}

catalog *new_catalog(const char *lang) {
  size_t length = strlen(lang);
  auto *c = static_cast<catalog *>(malloc(sizeof(catalog) + length + 1));
  if (c == nullptr) return nullptr;
  char *tag = reinterpret_cast<char *>(c + 1);
  memcpy(tag, lang, length + 1);
  c->archives = nullptr;
  c->next = nullptr;
  c->lang = tag;
  return c;
}

// Opens every archive of the directory whose name matches, each put at the
// front of the catalog's list. Names whose path would not fit are skipped.
void open_archives(catalog *c, DIR *d, const char *dir, const char *pattern) {
  while (const dirent *entry = readdir(d)) {
    if (fnmatch(pattern, entry->d_name, 0) != 0) continue;
    char path[path_size];
    int written = snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) continue;
    catalog_archive *archive = archive_open(path);
    if (archive == nullptr) continue;
    archive->next = c->archives;
    c->archives = archive;
  }
}

}  // namespace

int catalog_activate(const char *lang) {
  for (catalog *c = catalog_list; c != nullptr; c = c->next) {
    if (strcmp(c->lang, lang) == 0) {
      active_catalog = c;
      return 0;
    }
  }
  return -1;
}

int catalog_load(const char *lang, const char *dir) {
  if (catalog_activate(lang) == 0) return 0;
  if (dir == nullptr) return -1;
  char pattern[pattern_size];
  if (!build_pattern(lang, pattern)) return -1;
  DIR *d = opendir(dir);
  if (d == nullptr) return -1;
  catalog *c = new_catalog(lang);
  if (c == nullptr) {
    closedir(d);
    return -1;
  }
  open_archives(c, d, dir, pattern);
  closedir(d);
  c->next = catalog_list;
  catalog_list = c;
  if (active_catalog == nullptr) active_catalog = c;
  return c->archives != nullptr ? 0 : -1;
}

void catalog_close(const char *lang) {
  for (catalog **link = &catalog_list; *link != nullptr; link = &(*link)->next) {
    catalog *c = *link;
    if (strcmp(c->lang, lang) != 0) continue;
    *link = c->next;
    for (catalog_archive *a = c->archives; a != nullptr;) {
      catalog_archive *next = a->next;
      release_results(a);
      archive_close(a);
      a = next;
    }
    if (active_catalog == c) active_catalog = nullptr;
    for (catalog_walk *w = catalog_walks; w != nullptr; w = w->outer)
      if (w->walked == c) w->closed = true;
    free(c);
    return;
  }
}

}  // namespace syslang
