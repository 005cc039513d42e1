/*
 * Numbers events, stores them in the database and hands them to the connected streams. Publishing
 * and attaching hold both the database lock and the bus lock, so numbering, storage and delivery
 * happen as one step and a stream that joins sees no gap between replayed and live events. Streams
 * are held by weak pointers, so the bus does not keep a closed one alive; expired entries are
 * dropped as later calls pass over the list.
 */
#include "serwer/szyna.hpp"

#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

std::string zbuduj_koperte(const std::string& typ, const nlohmann::json& dane,
                           std::optional<std::int64_t> seq) {
  // A payload that is not an object, such as null or an array, is sent as an empty object, so
  // clients can rely on its shape.
  nlohmann::json koperta = {
      {"type", typ},           {"id", losowy_identyfikator("zd")},
      {"sessionId", "system"}, {"payload", dane.is_object() ? dane : nlohmann::json::object()},
      {"status", "ok"},        {"timestamp", czas_iso_ms(teraz_milisekundy())}};
  if (seq) koperta["seq"] = *seq;
  // With the replace handler, invalid UTF-8 in an event becomes the replacement character; the
  // default handler would throw here and lose the event.
  return koperta.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Szyna::Szyna(Baza& baza, std::size_t pojemnosc) : baza_(baza), pojemnosc_(pojemnosc) {
  std::lock_guard zamek(baza_.blokada());
  // Numbering continues from the highest stored event after a restart. An empty table gives 0, so
  // the first event gets 1.
  auto zapytanie = baza_.przygotuj("SELECT COALESCE(MAX(seq), 0) FROM zdarzenia");
  if (zapytanie.krok()) ostatni_seq_ = zapytanie.liczba(0);
}

void Szyna::opublikuj(const std::string& typ, const nlohmann::json& dane) { publikuj(typ, dane); }

std::int64_t Szyna::publikuj(const std::string& typ, const nlohmann::json& dane) {
  // Lock order everywhere: the database first, then the bus.
  std::lock_guard zamek_bazy(baza_.blokada());
  std::lock_guard zamek(blokada_);
  // The counter lives in memory so that a publisher's rolled-back transaction can never make
  // a sequence number appear twice.
  const std::int64_t seq = ++ostatni_seq_;
  auto koperta = std::make_shared<const std::string>(zbuduj_koperte(typ, dane, seq));
  baza_.wykonaj("INSERT INTO zdarzenia (seq, koperta) VALUES (?, ?)", {seq, *koperta});
  // Keeps the newest pojemnosc_ numbers: with a capacity of 1000, event 1500 deletes rows up to
  // 500 and leaves 501 to 1500.
  baza_.wykonaj("DELETE FROM zdarzenia WHERE seq <= ?",
                {seq - static_cast<std::int64_t>(pojemnosc_)});
  std::erase_if(odbiorcy_, [](const auto& w) { return w.expired(); });
  for (const auto& slaby : odbiorcy_) {
    if (auto odbiorca = slaby.lock()) odbiorca->dostarcz(koperta, seq);
  }
  return seq;
}

bool Szyna::podlacz(const std::shared_ptr<Odbiorca>& odbiorca,
                    std::optional<std::int64_t> ostatni) {
  std::lock_guard zamek_bazy(baza_.blokada());
  std::lock_guard zamek(blokada_);
  std::vector<std::pair<std::int64_t, std::string>> powtorka;
  bool wznowiono = false;
  bool luka = false;
  if (ostatni) {
    // With an empty buffer this start value lets a client that is fully up to date resume, while
    // an older position counts as a gap.
    std::int64_t najstarszy = ostatni_seq_ + 1;
    {
      auto zapytanie = baza_.przygotuj("SELECT MIN(seq) FROM zdarzenia");
      if (zapytanie.krok() && !zapytanie.pusta(0)) najstarszy = zapytanie.liczba(0);
    }
    // Every event after `ostatni` must still be in the buffer; a position ahead of the
    // counter belongs to another history (a reset data directory) and cannot be replayed.
    if (*ostatni < 0 || *ostatni > ostatni_seq_ || *ostatni + 1 < najstarszy) {
      luka = true;
    } else {
      // If the buffer holds 501 to 1500, position 500 resumes, as 501 is the next event needed.
      // Position 499 needs 500, which is gone, so it is a gap.
      wznowiono = true;
      auto zapytanie =
          baza_.przygotuj("SELECT seq, koperta FROM zdarzenia WHERE seq > ? ORDER BY seq");
      zapytanie.wiaz(1, *ostatni);
      while (zapytanie.krok()) powtorka.emplace_back(zapytanie.liczba(0), zapytanie.tekst(1));
    }
  }
  odbiorca->dostarcz(
      std::make_shared<const std::string>(zbuduj_koperte(
          "stream.ready", {{"resumed", wznowiono}, {"lastSeq", ostatni_seq_}}, std::nullopt)),
      std::nullopt);
  if (luka) {
    odbiorca->dostarcz(std::make_shared<const std::string>(zbuduj_koperte(
                           "error",
                           {{"code", "E_RESUME_GAP"},
                            {"message", "Nie można odtworzyć zdarzeń od podanej pozycji."}},
                           std::nullopt)),
                       std::nullopt);
  }
  for (auto& [seq, tekst] : powtorka) {
    odbiorca->dostarcz(std::make_shared<const std::string>(std::move(tekst)), seq);
  }
  std::erase_if(odbiorcy_, [](const auto& w) { return w.expired(); });
  // Added after the replay with both locks still held, so a publisher waits and its event reaches
  // the stream after the replayed ones, neither missed nor sent twice.
  odbiorcy_.push_back(odbiorca);
  return wznowiono;
}

// Takes the bus lock alone, which keeps the lock order intact because nothing here touches the
// database.
void Szyna::odlacz(const Odbiorca* odbiorca) {
  std::lock_guard zamek(blokada_);
  std::erase_if(odbiorcy_, [odbiorca](const auto& w) {
    auto o = w.lock();
    return !o || o.get() == odbiorca;
  });
}

std::size_t Szyna::zamknij_urzadzenie(const std::string& urzadzenie) {
  std::lock_guard zamek(blokada_);
  std::size_t ile = 0;
  for (const auto& slaby : odbiorcy_) {
    if (auto odbiorca = slaby.lock(); odbiorca && odbiorca->urzadzenie() == urzadzenie) {
      odbiorca->zamknij(PowodZamkniecia::odwolane);
      ++ile;
    }
  }
  return ile;
}

std::size_t Szyna::zamknij_wszystkie(PowodZamkniecia powod) {
  std::lock_guard zamek(blokada_);
  std::size_t ile = 0;
  for (const auto& slaby : odbiorcy_) {
    if (auto odbiorca = slaby.lock()) {
      odbiorca->zamknij(powod);
      ++ile;
    }
  }
  return ile;
}

std::int64_t Szyna::ostatni_seq() {
  std::lock_guard zamek(blokada_);
  return ostatni_seq_;
}

std::size_t Szyna::liczba_odbiorcow() {
  std::lock_guard zamek(blokada_);
  std::erase_if(odbiorcy_, [](const auto& w) { return w.expired(); });
  return odbiorcy_.size();
}

}  // namespace axo::rdzen
