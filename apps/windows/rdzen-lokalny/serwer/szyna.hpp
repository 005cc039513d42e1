#pragma once
// The event bus: every published event gets the next sequence number, is kept in a replay
// buffer in the database (so it survives restarts) and is delivered to every connected stream.

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"

namespace axo::rdzen {

using Koperta = std::shared_ptr<const std::string>;

// Builds an envelope; `seq` is left out when absent (challenges, heartbeats, ready, errors).
std::string zbuduj_koperte(const std::string& typ, const nlohmann::json& dane,
                           std::optional<std::int64_t> seq);

enum class PowodZamkniecia { odwolane, zerwane, zatrzymanie };

// A connected realtime stream (WebSocket or event stream). Called with the bus lock held:
// implementations only queue work on their own executor.
class Odbiorca {
 public:
  virtual ~Odbiorca() = default;
  virtual void dostarcz(Koperta koperta, std::optional<std::int64_t> seq) = 0;
  virtual void zamknij(PowodZamkniecia powod) = 0;
  virtual const std::string& urzadzenie() const = 0;
};

class Szyna : public Publikator {
 public:
  explicit Szyna(Baza& baza, std::size_t pojemnosc = 1000);

  void opublikuj(const std::string& typ, const nlohmann::json& dane) override;
  // Same, answering the sequence number given to the event.
  std::int64_t publikuj(const std::string& typ, const nlohmann::json& dane);

  // Attaches a stream: delivers `stream.ready`, then (when `ostatni` is given and still in the
  // buffer) every later event, then live events. When the position cannot be replayed, an
  // `error` with E_RESUME_GAP follows the ready event. Answers whether it resumed.
  bool podlacz(const std::shared_ptr<Odbiorca>& odbiorca, std::optional<std::int64_t> ostatni);
  void odlacz(const Odbiorca* odbiorca);

  // Closes the streams of one device (revocation) or all of them; answers how many.
  std::size_t zamknij_urzadzenie(const std::string& urzadzenie);
  std::size_t zamknij_wszystkie(PowodZamkniecia powod);

  std::int64_t ostatni_seq();
  std::size_t liczba_odbiorcow();

 private:
  Baza& baza_;
  std::size_t pojemnosc_;
  std::mutex blokada_;
  std::int64_t ostatni_seq_ = 0;
  std::vector<std::weak_ptr<Odbiorca>> odbiorcy_;
};

}  // namespace axo::rdzen
