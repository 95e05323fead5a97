#include "bus.h"

#include <syslog.h>
#include <cstdio>
#include <cstring>

#include "events.h"
#include "ports.h"
#include "recovery.h"
#include "uci_modes.h"

controller_state state;

namespace {

ubus_context *bus;
blob_buf reply;   // the answer of a method
blob_buf notice;  // a notification

// The bus status of each failure of the controller code.
int status_of(int code) {
  switch (code) {
    case 100:
      return UBUS_STATUS_NOT_SUPPORTED;  // no supported board
    case -1:                             // the device cannot be opened
    case -22:                            // the configuration store cannot be read
      return UBUS_STATUS_NOT_FOUND;
    case poe_busy:
      return UBUS_STATUS_TIMEOUT;  // another program keeps the device
    case -20:
      return UBUS_STATUS_INVALID_ARGUMENT;
    case -23:
      return UBUS_STATUS_PARSE_ERROR;  // a stored mode is no mode
    case -21:
    case -100:
    case -101:
    case -102:
      return UBUS_STATUS_SYSTEM_ERROR;  // the link or the controller failed
    default:
      return UBUS_STATUS_UNKNOWN_ERROR;
  }
}

int answer_failure(ubus_request_data *req, const outcome &o) {
  blob_buf_init(&reply, 0);
  blobmsg_add_u32(&reply, "error", static_cast<uint32_t>(o.code));
  blobmsg_add_string(&reply, "err_descr", o.descr);
  ubus_send_reply(bus, req, reply.head);
  return status_of(o.code);
}

outcome unsupported() {
  outcome o;
  o.code = 100;
  snprintf(o.descr, sizeof o.descr, "%s", "Unsupported PoE device !");
  return o;
}

// A status as info shows it: its word, or the status word as a number.
void add_status(blob_buf &buf, const char *name, uint16_t word) {
  if (const char *text = status_name(word))
    blobmsg_add_string(&buf, name, text);
  else
    blobmsg_add_u32(&buf, name, word);
}

void add_mode(uint8_t mode) {
  if (mode < mode_count)
    blobmsg_add_string(&reply, "mode", mode_names[mode]);
  else
    blobmsg_add_field(&reply, BLOBMSG_TYPE_UNSPEC, "mode", nullptr, 0);
}

// "ports": per port its number, the mode where it is known and the status.
void add_ports(const uint8_t *modes, bool with_status) {
  void *list = blobmsg_open_array(&reply, "ports");
  for (int p = 0; p < board_table[state.board].ports; ++p) {
    void *entry = blobmsg_open_table(&reply, nullptr);
    blobmsg_add_u32(&reply, "port", static_cast<uint32_t>(p));
    if (modes != nullptr) add_mode(modes[p]);
    if (with_status) {
      add_status(reply, "status", state.status[p]);
      add_recovery(reply, p);
    }
    blobmsg_close_table(&reply, entry);
  }
  blobmsg_close_array(&reply, list);
}

// Whether every argument is one of the names, or the session that rpcd
// passes along with a call (a string).
bool only_known(blob_attr *msg, const blobmsg_policy *policy, int n) {
  blob_attr *cur;
  size_t rem;
  blobmsg_for_each_attr(cur, msg, rem) {
    bool known = strcmp(blobmsg_name(cur), "ubus_rpc_session") == 0 &&
                 blobmsg_type(cur) == BLOBMSG_TYPE_STRING;
    for (int i = 0; i < n && !known; ++i) known = strcmp(blobmsg_name(cur), policy[i].name) == 0;
    if (!known) return false;
  }
  return true;
}

int info(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  if (!only_known(msg, nullptr, 0)) return UBUS_STATUS_INVALID_ARGUMENT;
  if (state.board == no_board) return answer_failure(req, unsupported());
  if (state.last.code != 0 || !state.read) return answer_failure(req, state.last);
  char firmware[16];
  snprintf(firmware, sizeof firmware, "%d.%02d", state.fw >> 8, state.fw & 0xFF);
  blob_buf_init(&reply, 0);
  blobmsg_add_string(&reply, "firmware", firmware);
  blobmsg_add_double(&reply, "voltage", state.volts);
  blobmsg_add_u32(&reply, "temperature", static_cast<uint32_t>(state.celsius));
  add_ports(state.have_modes ? state.modes : nullptr, true);
  blobmsg_add_u32(&reply, "age", static_cast<uint32_t>(age_seconds(state)));
  ubus_send_reply(bus, req, reply.head);
  return UBUS_STATUS_OK;
}

enum { set_port_arg, set_mode_arg, set_args };
constexpr blobmsg_policy set_policy[set_args] = {
    {"port", BLOBMSG_TYPE_INT32},
    {"mode", BLOBMSG_TYPE_STRING},
};

int set(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  blob_attr *tb[set_args];
  blobmsg_parse(set_policy, set_args, tb, blob_data(msg), blob_len(msg));
  if (!only_known(msg, set_policy, set_args) || !tb[set_port_arg] || !tb[set_mode_arg])
    return UBUS_STATUS_INVALID_ARGUMENT;
  const int port = static_cast<int32_t>(blobmsg_get_u32(tb[set_port_arg]));
  const char *word = blobmsg_get_string(tb[set_mode_arg]);
  int mode = 0;
  while (mode < mode_count && strcmp(word, mode_names[mode]) != 0) ++mode;
  if (port < 0 || mode == mode_count) return UBUS_STATUS_INVALID_ARGUMENT;
  if (state.board == no_board) return answer_failure(req, unsupported());
  if (port >= board_table[state.board].ports) return UBUS_STATUS_INVALID_ARGUMENT;

  const outcome o = set_port(state, port, mode);
  if (o.code != 0) return answer_failure(req, o);
  recovery_port_set(port);
  blob_buf_init(&reply, 0);
  add_ports(state.have_modes ? state.modes : nullptr, true);
  ubus_send_reply(bus, req, reply.head);
  return UBUS_STATUS_OK;
}

int apply(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  if (!only_known(msg, nullptr, 0)) return UBUS_STATUS_INVALID_ARGUMENT;
  if (state.board == no_board) return answer_failure(req, unsupported());
  uint8_t modes[max_ports];
  int sent = 0;
  const outcome o = apply_stored(state, default_modes_key, modes, sent);
  if (o.code != 0) return answer_failure(req, o);
  blob_buf_init(&reply, 0);
  blobmsg_add_u32(&reply, "processed_ports", static_cast<uint32_t>(sent));
  add_ports(modes, false);
  ubus_send_reply(bus, req, reply.head);
  return UBUS_STATUS_OK;
}

const ubus_method methods[] = {
    UBUS_METHOD_NOARG("info", info),
    UBUS_METHOD("set", set, set_policy),
    UBUS_METHOD_NOARG("apply", apply),
};
ubus_object_type object_type = UBUS_OBJECT_TYPE("poe", methods);
ubus_object object{};

void notify(const char *type) { ubus_notify(bus, &object, type, notice.head, -1); }

// A status for the log: its word or its number.
struct status_text {
  char s[12];
  explicit status_text(uint16_t word) {
    if (const char *name = status_name(word))
      snprintf(s, sizeof s, "%s", name);
    else
      snprintf(s, sizeof s, "%u", word);
  }
};

}  // namespace

int add_poe_object(ubus_context *ctx) {
  bus = ctx;
  object.name = "poe";
  object.type = &object_type;
  object.methods = methods;
  object.n_methods = ARRAY_SIZE(methods);
  return ubus_add_object(ctx, &object);
}

void port_changed(int port, uint16_t old_status, uint16_t new_status) {
  syslog(LOG_NOTICE, "port %d: %s -> %s", port, status_text(old_status).s,
         status_text(new_status).s);
  blob_buf_init(&notice, 0);
  blobmsg_add_u32(&notice, "port", static_cast<uint32_t>(port));
  add_status(notice, "old", old_status);
  add_status(notice, "new", new_status);
  notify("port");
}

void controller_failed(int error, const char *err_descr) {
  syslog(LOG_ERR, "controller failed: %s (error %d)", err_descr, error);
  blob_buf_init(&notice, 0);
  blobmsg_add_string(&notice, "state", "failed");
  blobmsg_add_u32(&notice, "error", static_cast<uint32_t>(error));
  blobmsg_add_string(&notice, "err_descr", err_descr);
  notify("controller");
}

void controller_back() {
  syslog(LOG_NOTICE, "controller answers again");
  blob_buf_init(&notice, 0);
  blobmsg_add_string(&notice, "state", "ok");
  notify("controller");
}

void recovery_step(int port, const char *step, const char *check, int failed, int cycles) {
  blob_buf_init(&notice, 0);
  blobmsg_add_u32(&notice, "port", static_cast<uint32_t>(port));
  blobmsg_add_string(&notice, "step", step);
  blobmsg_add_string(&notice, "state", check);
  blobmsg_add_u32(&notice, "failed", static_cast<uint32_t>(failed));
  blobmsg_add_u32(&notice, "cycles", static_cast<uint32_t>(cycles));
  notify("recovery");
}
