#pragma once
// Conversations and messages; the assistant's answer streams as chat.chunk events followed by
// chat.end.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/szyna.hpp"

namespace axo::rdzen {

class StrumienOdpowiedzi;

class Rozmowy {
 public:
  Rozmowy(Baza& baza, Szyna& szyna, boost::asio::io_context& io);

  void zarejestruj_trasy(std::vector<Trasa>& trasy);

  // How the next answer ends: "complete", "interrupted" or "failed" (once; then "complete").
  void ustaw_nastepne_zakonczenie(const std::string& powod);

  // Drops answers still waiting; called once the event loop has stopped.
  void zatrzymaj();

  // Pause between two chunks of an answer.
  std::chrono::milliseconds odstep_fragmentow{125};

 private:
  Odpowiedz zaloz(const Zadanie& zadanie);
  Odpowiedz lista(const Zadanie& zadanie);
  Odpowiedz historia(const Zadanie& zadanie);
  Odpowiedz wyslij(const Zadanie& zadanie);
  void rozpocznij_odpowiedz(const std::string& rozmowa, const std::string& pytanie);
  std::string wez_zakonczenie();
  void nastepna_w_kolejce(const std::string& rozmowa);

  Baza& baza_;
  Szyna& szyna_;
  boost::asio::io_context& io_;
  std::mutex blokada_;
  std::string nastepne_zakonczenie_;
  // Answers of one conversation stream one after another, never interleaved; the front one is
  // streaming.
  std::map<std::string, std::deque<std::shared_ptr<StrumienOdpowiedzi>>> kolejki_;
};

}  // namespace axo::rdzen
