// The arguments of the object's methods, checked before anything else is
// done: only the method's own names, or the session that rpcd passes along
// with a call (a string), each of its type.
#pragma once

extern "C" {
#include <libubus.h>
}

// UBUS_STATUS_OK for a call without arguments, else UBUS_STATUS_INVALID_ARGUMENT.
int check_no_arguments(blob_attr *msg);

// `set`: a port (from 0) and a mode word; UBUS_STATUS_OK with them filled
// in, else UBUS_STATUS_INVALID_ARGUMENT. The port's upper bound is the
// board's, for the caller to check.
int check_set_arguments(blob_attr *msg, int &port, int &mode);

// `set`'s arguments, as the object lists them.
inline constexpr int set_arg_count = 2;
extern const blobmsg_policy set_policy[set_arg_count];
