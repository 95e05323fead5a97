/*
 * Checks ubus method arguments. only_known rejects any malformed attribute or unknown name before
 * blobmsg_parse picks out the typed values.
 */
#include "args.h"

#include <cstring>

#include "ports.h"

namespace {

// Whether every argument is whole and one of the names, or the session.
bool only_known(blob_attr *msg, const blobmsg_policy *policy, int n) {
  blob_attr *cur;
  size_t rem;
  blob_for_each_attr(cur, msg, rem) {
    if (!blobmsg_check_attr_len(cur, true, rem)) return false;
    const char *name = blobmsg_name(cur);
    // The session is accepted only as a string. Policy names pass here whatever their type;
    // blobmsg_parse then leaves a wrong-typed one out, and the missing-argument check rejects it.
    bool known = strcmp(name, "ubus_rpc_session") == 0 && blobmsg_type(cur) == BLOBMSG_TYPE_STRING;
    for (int i = 0; i < n && !known; ++i) known = strcmp(name, policy[i].name) == 0;
    if (!known) return false;
  }
  return true;
}

enum { set_port_arg, set_mode_arg, set_args = set_arg_count };

}  // namespace

const blobmsg_policy set_policy[set_arg_count] = {
    {"port", BLOBMSG_TYPE_INT32},
    {"mode", BLOBMSG_TYPE_STRING},
};

int check_no_arguments(blob_attr *msg) {
  return only_known(msg, nullptr, 0) ? UBUS_STATUS_OK : UBUS_STATUS_INVALID_ARGUMENT;
}

int check_set_arguments(blob_attr *msg, int &port, int &mode) {
  if (!only_known(msg, set_policy, set_args)) return UBUS_STATUS_INVALID_ARGUMENT;
  blob_attr *tb[set_args];
  blobmsg_parse(set_policy, set_args, tb, blob_data(msg), blob_len(msg));
  if (!tb[set_port_arg] || !tb[set_mode_arg]) return UBUS_STATUS_INVALID_ARGUMENT;
  // The cast to int32_t makes values of 2^31 or more negative, so they fail port >= 0.
  port = static_cast<int32_t>(blobmsg_get_u32(tb[set_port_arg]));
  const char *word = blobmsg_get_string(tb[set_mode_arg]);
  // "auto" stops at 2; an unknown word runs on to mode_count and is rejected.
  for (mode = 0; mode < mode_count && strcmp(word, mode_names[mode]) != 0;) ++mode;
  return port >= 0 && mode < mode_count ? UBUS_STATUS_OK : UBUS_STATUS_INVALID_ARGUMENT;
}
