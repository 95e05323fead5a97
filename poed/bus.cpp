/*
 * Keeps one ubus connection in module-wide state and serves the object poe on it. bus_start sets
 * up the object and calls try_connect. lost takes the socket out of the loop and arms a one-second
 * timer that calls try_connect again, using ubus_reconnect after the first success. `info` replies
 * at once from current_state. `set` and `apply` become deferred_call jobs passed to submit, and
 * answer replies when the sequence ends, only on the same connection, then frees the call.
 */
#include "bus.h"

#include <syslog.h>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libubox/uloop.h>
}

#include "args.h"
#include "errors.h"
#include "notify.h"
#include "ports.h"
#include "queue.h"
#include "recovery.h"

namespace {

ubus_context ctx;
const char *socket_path = nullptr;
bool ever_connected = false;
bool connected = false;
bool said_away = false;
bool refused = false;  // the object could not be added
// Counts the connections: a deferred request is answered only on the one it came from.
unsigned connection = 0;
uloop_timeout reconnect{};
void (*on_listener)() = nullptr;

// One buffer serves every reply; blob_buf_init starts each reply afresh.
blob_buf reply;

// The bus status of each failure of the controller code.
constexpr struct {
  int code;
  int status;
} bus_statuses[] = {
    {err_unsupported, UBUS_STATUS_NOT_SUPPORTED}, {err_open, UBUS_STATUS_NOT_FOUND},
    {err_store, UBUS_STATUS_NOT_FOUND},           {err_busy, UBUS_STATUS_TIMEOUT},
    {err_value, UBUS_STATUS_INVALID_ARGUMENT},    {err_store_value, UBUS_STATUS_PARSE_ERROR},
    {err_set_echo, UBUS_STATUS_SYSTEM_ERROR},     {err_link, UBUS_STATUS_SYSTEM_ERROR},
    {err_crc, UBUS_STATUS_SYSTEM_ERROR},          {err_cmd_echo, UBUS_STATUS_SYSTEM_ERROR},
};

int status_of(int code) {
  for (const auto &row : bus_statuses)
    if (row.code == code) return row.status;
  // Any code not in the table maps to UBUS_STATUS_UNKNOWN_ERROR.
  return UBUS_STATUS_UNKNOWN_ERROR;
}

int answer_failure(ubus_request_data *req, const outcome &o) {
  blob_buf_init(&reply, 0);
  blobmsg_add_u32(&reply, "error", static_cast<uint32_t>(o.code));
  blobmsg_add_string(&reply, "err_descr", o.descr);
  // The failure details go out as the reply body, and the call's status is the mapped one returned
  // below.
  ubus_send_reply(&ctx, req, reply.head);
  return status_of(o.code);
}

void add_mode(uint8_t mode) {
  if (mode < mode_count)
    blobmsg_add_string(&reply, "mode", mode_names[mode]);
  else
    blobmsg_add_field(&reply, BLOBMSG_TYPE_UNSPEC, "mode", nullptr, 0);
}

// "ports": per port its number, the mode where it is known and the status.
void add_ports(const uint8_t *modes, bool with_status) {
  const controller_state &state = current_state();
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

const uint8_t *shown_modes() {
  const controller_state &state = current_state();
  // nullptr makes add_ports leave out the "mode" field of every port.
  return state.modes_read ? state.modes : nullptr;
}

int info(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  if (check_no_arguments(msg) != UBUS_STATUS_OK) return UBUS_STATUS_INVALID_ARGUMENT;
  const controller_state &state = current_state();
  if (state.failed || !state.read)
    return state.last.code != 0 ? answer_failure(req, state.last) : UBUS_STATUS_NO_DATA;
  char firmware[16];
  // The high byte is the major number and the low byte the two-digit minor: 0x0107 gives "1.07".
  snprintf(firmware, sizeof firmware, "%d.%02d", state.fw >> 8, state.fw & 0xFF);
  blob_buf_init(&reply, 0);
  blobmsg_add_string(&reply, "firmware", firmware);
  blobmsg_add_double(&reply, "voltage", state.volts);
  blobmsg_add_u32(&reply, "temperature", static_cast<uint32_t>(state.celsius));
  add_ports(shown_modes(), true);
  blobmsg_add_u32(&reply, "age", static_cast<uint32_t>(age_seconds(state)));
  ubus_send_reply(&ctx, req, reply.head);
  return UBUS_STATUS_OK;
}

// A call whose answer waits for its sequence.
struct deferred_call {
  job j;
  ubus_request_data req;
  unsigned connection;
};

void answer(job &j, const sequence_result &result) {
  // submit and done see only the job, so container_of recovers the deferred_call that holds it.
  deferred_call *call = container_of(&j, deferred_call, j);
  // A call deferred on an earlier connection, or one ending while disconnected, cannot be answered
  // on the current socket, so it is only freed.
  if (call->connection == connection && connected) {
    int status = UBUS_STATUS_OK;
    if (result.o.code != 0) {
      status = answer_failure(&call->req, result.o);
    } else {
      blob_buf_init(&reply, 0);
      // apply answers with the count and the modes in result.applied, without status; set answers
      // like info does.
      if (j.request.kind == sequence_kind::apply) {
        blobmsg_add_u32(&reply, "processed_ports", static_cast<uint32_t>(result.sent));
        add_ports(result.applied, false);
      } else {
        add_ports(shown_modes(), true);
      }
      ubus_send_reply(&ctx, &call->req, reply.head);
    }
    ubus_complete_deferred_request(&ctx, &call->req, status);
  }
  free(call);
}

int defer(ubus_request_data *req, const sequence_request &request) {
  // All zero is a call's empty state: no job member's default is anything else.
  auto *call = static_cast<deferred_call *>(calloc(1, sizeof(deferred_call)));
  if (call == nullptr) return UBUS_STATUS_UNKNOWN_ERROR;
  call->j.request = request;
  call->j.origin = job_origin::caller;
  call->j.done = answer;
  call->connection = connection;
  // The request is deferred before the job is queued, so call->req is in place whenever answer
  // runs.
  ubus_defer_request(&ctx, req, &call->req);
  submit(call->j);
  return UBUS_STATUS_OK;
}

int set(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  sequence_request request;
  request.kind = sequence_kind::set;
  if (check_set_arguments(msg, request.port, request.mode) != UBUS_STATUS_OK)
    return UBUS_STATUS_INVALID_ARGUMENT;
  const controller_state &state = current_state();
  if (state.board == no_board)
    return answer_failure(req, failure(err_unsupported, unsupported_text));
  // The port's upper bound depends on the detected board, which check_set_arguments cannot know.
  if (request.port >= board_table[state.board].ports) return UBUS_STATUS_INVALID_ARGUMENT;
  return defer(req, request);
}

int apply(ubus_context *, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg) {
  if (check_no_arguments(msg) != UBUS_STATUS_OK) return UBUS_STATUS_INVALID_ARGUMENT;
  if (current_state().board == no_board)
    return answer_failure(req, failure(err_unsupported, unsupported_text));
  sequence_request request;
  request.kind = sequence_kind::apply;
  return defer(req, request);
}

const ubus_method methods[] = {
    UBUS_METHOD_NOARG("info", info),
    UBUS_METHOD("set", set, set_policy),
    UBUS_METHOD_NOARG("apply", apply),
};
ubus_object_type object_type = UBUS_OBJECT_TYPE("poe", methods);
ubus_object object{};

void subscribers_changed(ubus_context *, ubus_object *) {
  // has_subscribers is true only while someone subscribes, so on_listener runs when subscribers
  // appear, not when the last one leaves.
  if (object.has_subscribers && on_listener != nullptr) on_listener();
}

void lost(ubus_context *c) {
  // The socket is at its end: out of the loop until the reconnect replaces it.
  if (c->sock.registered) uloop_fd_delete(&c->sock);
  connected = false;
  // Subscribers are forgotten along with the connection, so bus_listening stays false until
  // someone subscribes again.
  object.has_subscribers = false;
  // said_away limits the warning to one line per outage; try_connect clears it on success.
  if (!said_away) syslog(LOG_WARNING, "the bus went away: connecting again every second");
  said_away = true;
  uloop_timeout_set(&reconnect, 1000);
}

void try_connect(uloop_timeout *t) {
  // After the first success the context already holds the object, so ubus_reconnect reuses it.
  const int status =
      ever_connected ? ubus_reconnect(&ctx, socket_path) : ubus_connect_ctx(&ctx, socket_path);
  if (status != 0) {
    if (!said_away) syslog(LOG_WARNING, "no bus yet: connecting every second");
    said_away = true;
    uloop_timeout_set(t, 1000);
    return;
  }
  if (!ever_connected) {
    ctx.connection_lost = lost;
    // The object is added only on the first connection. If that fails, the loop ends, and
    // bus_start returns false when this happens within its own call.
    if (const int added = ubus_add_object(&ctx, &object)) {
      syslog(LOG_ERR, "can't add the object poe to the bus: %s", ubus_strerror(added));
      refused = true;
      uloop_end();
      return;
    }
    ever_connected = true;
  }
  ubus_add_uloop(&ctx);
  // A new connection number makes answer drop every call deferred on the old one.
  ++connection;
  connected = true;
  object.has_subscribers = false;
  if (said_away) syslog(LOG_NOTICE, "on the bus again: poe published");
  said_away = false;
}

}  // namespace

bool bus_start(const char *socket, void (*listener)()) {
  socket_path = socket;
  on_listener = listener;
  object.name = "poe";
  object.type = &object_type;
  object.methods = methods;
  object.n_methods = ARRAY_SIZE(methods);
  object.subscribe_cb = subscribers_changed;
  reconnect.cb = try_connect;
  // The first attempt runs at once, so a refusal is known on return if the bus was already up; a
  // later refusal ends the loop instead.
  try_connect(&reconnect);
  return !refused;
}

void bus_stop() {
  uloop_timeout_cancel(&reconnect);
  if (ever_connected) ubus_shutdown(&ctx);
}

bool bus_listening() { return connected && object.has_subscribers; }

void bus_notify(const char *type, blob_attr *data) {
  if (connected) ubus_notify(&ctx, &object, type, data, -1);
}
