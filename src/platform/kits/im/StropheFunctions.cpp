// The libstrophe functions the messaging kit calls, passed on to the library
// opened with the first connection (see DeferredLibrary): a session that
// never signs in to chat never loads it, nor its TLS and XML libraries.
#include "platform/foundation/DeferredLibrary.h"

#include <strophe.h>

namespace {

// The single handle the forwarders below go through. They carry the library's own names, so
// XmppConnection.cpp calls them as ordinary libstrophe functions.
platform::DeferredLibrary strophe("libstrophe.so.0");

} // namespace

// The name serves both as the symbol to look up and as the source of its type, so it must be
// spelled exactly as strophe.h declares it.
#define STROPHE(name) PLATFORM_DEFERRED_CALL(strophe, name)

extern "C" {

// Reached through a call_once before a context is made, either by the connection's worker or by
// elementFromXml, so parsing a string loads the library too.
void xmpp_initialize(void) { STROPHE(xmpp_initialize)(); }

xmpp_ctx_t *xmpp_ctx_new(const xmpp_mem_t *mem, const xmpp_log_t *log) { return STROPHE(xmpp_ctx_new)(mem, log); }
void xmpp_ctx_free(xmpp_ctx_t *ctx) { STROPHE(xmpp_ctx_free)(ctx); }
// The timeout is in milliseconds: the worker passes 0 once it has polled the socket itself, and 1
// or 5 before that.
void xmpp_run_once(xmpp_ctx_t *ctx, unsigned long timeout) { STROPHE(xmpp_run_once)(ctx, timeout); }

xmpp_conn_t *xmpp_conn_new(xmpp_ctx_t *ctx) { return STROPHE(xmpp_conn_new)(ctx); }
int xmpp_conn_release(xmpp_conn_t *conn) { return STROPHE(xmpp_conn_release)(conn); }
const char *xmpp_conn_get_bound_jid(const xmpp_conn_t *conn) { return STROPHE(xmpp_conn_get_bound_jid)(conn); }
// Above zero, the worker also polls for the socket becoming writable.
int xmpp_conn_send_queue_len(const xmpp_conn_t *conn) { return STROPHE(xmpp_conn_send_queue_len)(conn); }
int xmpp_conn_set_flags(xmpp_conn_t *conn, long flags) { return STROPHE(xmpp_conn_set_flags)(conn, flags); }
void xmpp_conn_set_jid(xmpp_conn_t *conn, const char *jid) { STROPHE(xmpp_conn_set_jid)(conn, jid); }
void xmpp_conn_set_pass(xmpp_conn_t *conn, const char *pass) { STROPHE(xmpp_conn_set_pass)(conn, pass); }
// Must be set before connecting, since libstrophe runs the callback on the socket it is about to
// connect.
void xmpp_conn_set_sockopt_callback(xmpp_conn_t *conn, xmpp_sockopt_callback callback)
{
    STROPHE(xmpp_conn_set_sockopt_callback)(conn, callback);
}
int xmpp_sockopt_cb_keepalive(xmpp_conn_t *conn, void *sock) { return STROPHE(xmpp_sockopt_cb_keepalive)(conn, sock); }
int xmpp_connect_client(xmpp_conn_t *conn, const char *altdomain, unsigned short altport, xmpp_conn_handler callback,
                        void *userdata)
{
    return STROPHE(xmpp_connect_client)(conn, altdomain, altport, callback, userdata);
}
void xmpp_disconnect(xmpp_conn_t *conn) { STROPHE(xmpp_disconnect)(conn); }
void xmpp_send_raw(xmpp_conn_t *conn, const char *data, size_t len) { STROPHE(xmpp_send_raw)(conn, data, len); }
// Null for ns, name and type matches every stanza, which is how the worker receives them all
// through one handler.
void xmpp_handler_add(xmpp_conn_t *conn, xmpp_handler handler, const char *ns, const char *name, const char *type,
                      void *userdata)
{
    STROPHE(xmpp_handler_add)(conn, handler, ns, name, type, userdata);
}
void xmpp_handler_delete(xmpp_conn_t *conn, xmpp_handler handler) { STROPHE(xmpp_handler_delete)(conn, handler); }

// The caller owns the result and releases it; null means the text did not parse.
xmpp_stanza_t *xmpp_stanza_new_from_string(xmpp_ctx_t *ctx, const char *str)
{
    return STROPHE(xmpp_stanza_new_from_string)(ctx, str);
}
int xmpp_stanza_release(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_release)(stanza); }
int xmpp_stanza_get_attribute_count(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_get_attribute_count)(stanza); }
// Names and values alternate in attr, and attrlen counts slots, not pairs: two attributes need 4.
int xmpp_stanza_get_attributes(xmpp_stanza_t *stanza, const char **attr, int attrlen)
{
    return STROPHE(xmpp_stanza_get_attributes)(stanza, attr, attrlen);
}
// Children and siblings are borrowed from their parent, so fromStanza walks them without releasing
// any.
xmpp_stanza_t *xmpp_stanza_get_children(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_get_children)(stanza); }
xmpp_stanza_t *xmpp_stanza_get_next(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_get_next)(stanza); }
const char *xmpp_stanza_get_name(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_get_name)(stanza); }
// The text stays the stanza's own, so it must be copied before the stanza is released.
const char *xmpp_stanza_get_text_ptr(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_get_text_ptr)(stanza); }
int xmpp_stanza_is_text(xmpp_stanza_t *stanza) { return STROPHE(xmpp_stanza_is_text)(stanza); }

} // extern "C"
