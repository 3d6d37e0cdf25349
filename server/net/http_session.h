#pragma once

#include "server/net/session_context.h"
#include "server/net/stream_types.h"

#include <boost/asio/ssl/context.hpp>

namespace pv::server {

// Serves one accepted TCP connection: the TLS handshake when `tls` is given, then HTTP/1.1
// requests (healthz, metrics), until a request upgrades to a WebSocket on /v1/ws, which then
// continues as a WsSession on the same stream. The socket must have been accepted on its own strand.
void startHttpSession(StrandSocket socket, boost::asio::ssl::context* tls,
                      const SessionContext& context);

}  // namespace pv::server
