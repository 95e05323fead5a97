// Password hashing and the user and shadow-password databases. libc returns
// static storage from all three; everything is copied into script values
// before returning.
#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <shadow.h>

#include "handlers.h"
#include "module.h"

namespace syslang {
namespace {

using crypt_function = char *(*)(const char *key, const char *setting);

// Resolved once, at first use, so that the module's only dependency stays
// libc. glibc hosts keep crypt in libcrypt.so.1, which is loaded and asked
// directly: a process-wide lookup there can find a wrapper (a sanitizer's
// interceptor) whose real target was never loaded. Router libcs carry crypt
// themselves and have no libcrypt.so.1; the process is searched then.
crypt_function crypt_impl = nullptr;
bool crypt_resolved = false;

crypt_function resolve_crypt() {
  if (!crypt_resolved) {
    crypt_resolved = true;
    void *sym = nullptr;
    if (void *lib = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_LOCAL)) sym = dlsym(lib, "crypt");
    if (sym == nullptr) sym = dlsym(RTLD_DEFAULT, "crypt");
    crypt_impl = reinterpret_cast<crypt_function>(sym);
  }
  return crypt_impl;
}

void add_text(uc_value_t *obj, const char *key, const char *text) {
  ucv_object_add(obj, key, ucv_string_new(text));
}

void add_i64(uc_value_t *obj, const char *key, int64_t value) {
  ucv_object_add(obj, key, ucv_int64_new(value));
}

}  // namespace

uc_value_t *fn_crypt(uc_vm_t *vm, size_t nargs) {
  uc_value_t *key = uc_fn_arg(0);
  uc_value_t *setting = uc_fn_arg(1);
  if (!is_string(key) || !is_string(setting)) return nullptr;

  crypt_function fn = resolve_crypt();
  if (fn == nullptr) return nullptr;

  errno = 0;
  const char *hashed = fn(ucv_string_get(key), ucv_string_get(setting));
  if (hashed == nullptr || errno != 0) return nullptr;
  return ucv_string_new(hashed);
}

uc_value_t *fn_getpwnam(uc_vm_t *vm, size_t nargs) {
  uc_value_t *name = uc_fn_arg(0);
  if (!is_string(name)) return nullptr;

  const struct passwd *pw = getpwnam(ucv_string_get(name));
  if (pw == nullptr) return nullptr;

  uc_value_t *obj = ucv_object_new(vm);
  add_text(obj, "name", pw->pw_name);
  add_text(obj, "passwd", pw->pw_passwd);
  add_i64(obj, "uid", pw->pw_uid);
  add_i64(obj, "gid", pw->pw_gid);
  add_text(obj, "gecos", pw->pw_gecos);
  add_text(obj, "dir", pw->pw_dir);
  add_text(obj, "shell", pw->pw_shell);
  return obj;
}

uc_value_t *fn_getspnam(uc_vm_t *vm, size_t nargs) {
  uc_value_t *name = uc_fn_arg(0);
  if (!is_string(name)) return nullptr;

  const struct spwd *sp = getspnam(ucv_string_get(name));
  if (sp == nullptr) return nullptr;

  uc_value_t *obj = ucv_object_new(vm);
  add_text(obj, "namp", sp->sp_namp);
  add_text(obj, "pwdp", sp->sp_pwdp);
  add_i64(obj, "lstchg", sp->sp_lstchg);
  add_i64(obj, "min", sp->sp_min);
  add_i64(obj, "max", sp->sp_max);
  add_i64(obj, "warn", sp->sp_warn);
  add_i64(obj, "inact", sp->sp_inact);
  add_i64(obj, "expire", sp->sp_expire);
  return obj;
}

}  // namespace syslang
