// File-system statistics, system information and kernel identity. Every
// number is copied unchanged from the libc structure.
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include "handlers.h"
#include "module.h"

namespace syslang {
namespace {

// Widens the value to a 64-bit unsigned script integer and stores it under key in obj.
void add_u64(uc_value_t *obj, const char *key, uint64_t value) {
  ucv_object_add(obj, key, ucv_uint64_new(value));
}

// Stores the C string under key in obj as a script string.
void add_text(uc_value_t *obj, const char *key, const char *text) {
  ucv_object_add(obj, key, ucv_string_new(text));
}

}  // namespace

// Returns null when the first argument is not a string or statvfs fails; otherwise an object of
// eleven fields, each named after its struct member without the f_ prefix.
uc_value_t *fn_statvfs(uc_vm_t *vm, size_t nargs) {
  uc_value_t *path = uc_fn_arg(0);
  if (!is_string(path)) return nullptr;

  struct statvfs st;
  if (statvfs(ucv_string_get(path), &st) == -1) return nullptr;

  uc_value_t *obj = ucv_object_new(vm);
  add_u64(obj, "bsize", st.f_bsize);
  add_u64(obj, "frsize", st.f_frsize);
  add_u64(obj, "blocks", st.f_blocks);
  add_u64(obj, "bfree", st.f_bfree);
  add_u64(obj, "bavail", st.f_bavail);
  add_u64(obj, "files", st.f_files);
  add_u64(obj, "ffree", st.f_ffree);
  add_u64(obj, "favail", st.f_favail);
  add_u64(obj, "fsid", st.f_fsid);
  add_u64(obj, "flag", st.f_flag);
  add_u64(obj, "namemax", st.f_namemax);
  return obj;
}

// Arguments are ignored. Memory and swap counts are in units of mem_unit bytes, so totalram 1000
// with mem_unit 4096 means 4096000 bytes; the three loads stay raw fixed-point values.
uc_value_t *fn_sysinfo(uc_vm_t *vm, size_t) {
  struct sysinfo info;
  if (sysinfo(&info) == -1) return nullptr;

  uc_value_t *obj = ucv_object_new(vm);
  ucv_object_add(obj, "uptime", ucv_int64_new(info.uptime));
  uc_value_t *loads = ucv_array_new_length(vm, 3);
  // Only uptime is signed; each of the 1, 5 and 15 minute load averages becomes an unsigned
  // integer, pushed in that order.
  for (unsigned long load : info.loads) ucv_array_push(loads, ucv_uint64_new(load));
  ucv_object_add(obj, "loads", loads);
  add_u64(obj, "totalram", info.totalram);
  add_u64(obj, "freeram", info.freeram);
  add_u64(obj, "sharedram", info.sharedram);
  add_u64(obj, "bufferram", info.bufferram);
  add_u64(obj, "totalswap", info.totalswap);
  add_u64(obj, "freeswap", info.freeswap);
  add_u64(obj, "procs", info.procs);
  add_u64(obj, "totalhigh", info.totalhigh);
  add_u64(obj, "freehigh", info.freehigh);
  add_u64(obj, "mem_unit", info.mem_unit);
  return obj;
}

// Copies five of the utsname strings; null when uname fails, and any arguments are ignored.
uc_value_t *fn_uname(uc_vm_t *vm, size_t) {
  struct utsname names;
  if (uname(&names) == -1) return nullptr;

  uc_value_t *obj = ucv_object_new(vm);
  add_text(obj, "sysname", names.sysname);
  add_text(obj, "nodename", names.nodename);
  add_text(obj, "release", names.release);
  add_text(obj, "version", names.version);
  add_text(obj, "machine", names.machine);
  return obj;
}

}  // namespace syslang
