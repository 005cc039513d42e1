#pragma once
// Realtime streams: the WebSocket session at /ws and the Server-Sent Events stream at
// /api/zdarzenia. Both deliver the bus's envelopes and a periodic system.heartbeat.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>

#include "serwer/kontekst.hpp"

namespace axo::rdzen {

// Takes over an upgraded connection and runs the WebSocket handshake and session.
void uruchom_sesje_ws(boost::beast::tcp_stream&& strumien,
                      boost::beast::http::request<boost::beast::http::string_body>&& zadanie,
                      Kontekst& k, std::shared_ptr<BiletPolaczenia> bilet);

// Takes over a verified event-stream request's connection.
void uruchom_strumien_sse(boost::beast::tcp_stream&& strumien, Kontekst& k,
                          std::shared_ptr<BiletPolaczenia> bilet, std::string urzadzenie,
                          std::optional<std::int64_t> ostatni);

}  // namespace axo::rdzen
