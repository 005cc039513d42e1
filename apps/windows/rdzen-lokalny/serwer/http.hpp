#pragma once
// One HTTP connection: reads requests within the limits, verifies and routes them, and hands
// WebSocket upgrades and event-stream requests to their sessions.

#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "serwer/kontekst.hpp"

namespace axo::rdzen {

void uruchom_sesje_http(boost::asio::ip::tcp::socket&& gniazdo, Kontekst& k, bool administracyjna,
                        std::shared_ptr<BiletPolaczenia> bilet);

// The error body {"code", "message"} as text.
std::string cialo_bledu(const std::string& kod, const std::string& wiadomosc);

}  // namespace axo::rdzen
