/*
 * Turns a sequence's changes into syslog lines and bus notifications. tell_changes logs each
 * change, then calls tell_listeners. tell_listeners compares the current state with what
 * subscribers were last told (told_status, told_failed). It sends a "controller" notice when the
 * failure flag differs, and a "port" notice for each port whose shown status differs. Each notice
 * sent updates that record, so the same difference is not sent twice. All notices are built in one
 * shared buffer.
 */
#include "notify.h"

#include <syslog.h>
#include <cstdio>
#include <cstring>

#include "bus.h"
#include "ports.h"

namespace {

// Every sender calls blob_buf_init on it first, which discards the previous message.
blob_buf notice;

// What subscribers were last told: the statuses from the first reading on,
// and whether the controller had failed.
bool have_told_status = false;
// Filled whole by memcpy from the first reading; only the board's ports are compared afterwards.
uint16_t told_status[max_ports];
bool told_failed = false;

// A status for the log: its word or its number.
struct status_text {
  // Twelve bytes hold any uint16_t in decimal (at most five digits) or a name, which snprintf
  // truncates to eleven characters.
  char s[12];
  explicit status_text(uint16_t word) {
    if (const char *name = status_name(word))
      snprintf(s, sizeof s, "%s", name);
    else
      snprintf(s, sizeof s, "%u", word);
  }
};

void tell_controller(const controller_state &state) {
  blob_buf_init(&notice, 0);
  if (state.failed) {
    blobmsg_add_string(&notice, "state", "failed");
    blobmsg_add_u32(&notice, "error", static_cast<uint32_t>(state.last.code));
    blobmsg_add_string(&notice, "err_descr", state.last.descr);
  } else {
    blobmsg_add_string(&notice, "state", "ok");
  }
  bus_notify("controller", notice.head);
  // From here on, tell_listeners sends this notice again only when state.failed flips.
  told_failed = state.failed;
}

void tell_port(int port, uint16_t old_status, uint16_t new_status) {
  blob_buf_init(&notice, 0);
  blobmsg_add_u32(&notice, "port", static_cast<uint32_t>(port));
  add_status(notice, "old", old_status);
  add_status(notice, "new", new_status);
  bus_notify("port", notice.head);
  // Recorded after sending, so a port whose shown status stays the same is not told again.
  told_status[port] = new_status;
}

}  // namespace

void add_status(blob_buf &buf, const char *name, uint16_t word) {
  if (const char *text = status_name(word))
    blobmsg_add_string(&buf, name, text);
  else
    blobmsg_add_u32(&buf, name, word);
}

void tell_listeners(const controller_state &state) {
  // Seeded before the listening check, so a subscriber arriving later is never told the first
  // reading as a change.
  if (!have_told_status && state.read) {
    // The first reading is no change.
    memcpy(told_status, state.status, sizeof told_status);
    have_told_status = true;
  }
  if (!bus_listening()) return;
  if (told_failed != state.failed) tell_controller(state);
  // Before any successful reading there are no statuses to compare, though a failure may already
  // have been told.
  if (!have_told_status) return;
  // Compared with status_shown_alike rather than equality, so words that show alike send nothing.
  for (int p = 0; p < board_table[state.board].ports; ++p)
    if (!status_shown_alike(told_status[p], state.status[p]))
      tell_port(p, told_status[p], state.status[p]);
}

void tell_changes(const change_record &changes, const controller_state &state) {
  if (changes.failed)
    syslog(LOG_ERR, "controller failed: %s (error %d)", state.last.descr, state.last.code);
  if (changes.back) syslog(LOG_NOTICE, "controller answers again");
  for (int p = 0; p < max_ports; ++p)
    if (changes.status_changed & (1u << p))
      syslog(LOG_NOTICE, "port %d: %s -> %s", p, status_text(changes.old_status[p]).s,
             status_text(state.status[p]).s);
  // Logging happens whether or not anyone listens; tell_listeners works from the told record, not
  // from `changes`, so it also catches changes made while nobody listened.
  tell_listeners(state);
}

// Records nothing in the told state: each step is sent once, as it happens.
void tell_recovery(int port, const char *step, const char *check, int failed, int cycles) {
  blob_buf_init(&notice, 0);
  blobmsg_add_u32(&notice, "port", static_cast<uint32_t>(port));
  blobmsg_add_string(&notice, "step", step);
  blobmsg_add_string(&notice, "state", check);
  blobmsg_add_u32(&notice, "failed", static_cast<uint32_t>(failed));
  blobmsg_add_u32(&notice, "cycles", static_cast<uint32_t>(cycles));
  bus_notify("recovery", notice.head);
}
