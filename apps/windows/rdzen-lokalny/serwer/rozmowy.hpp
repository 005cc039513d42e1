#pragma once
// Conversations and messages; the assistant's answer streams as chat.chunk events followed by
// chat.end.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/szyna.hpp"

namespace axo::rdzen {

class Rozmowy {
 public:
  Rozmowy(Baza& baza, Szyna& szyna, boost::asio::io_context& io);

  void zarejestruj_trasy(std::vector<Trasa>& trasy);

  // How the next answer ends: "complete", "interrupted" or "failed" (once; then "complete").
  void ustaw_nastepne_zakonczenie(const std::string& powod);

  // Pause between two chunks of an answer.
  std::chrono::milliseconds odstep_fragmentow{125};

 private:
  Odpowiedz zaloz(const Zadanie& zadanie);
  Odpowiedz lista(const Zadanie& zadanie);
  Odpowiedz historia(const Zadanie& zadanie);
  Odpowiedz wyslij(const Zadanie& zadanie);
  void rozpocznij_odpowiedz(const std::string& rozmowa, const std::string& pytanie);
  std::string wez_zakonczenie();

  Baza& baza_;
  Szyna& szyna_;
  boost::asio::io_context& io_;
  std::mutex blokada_;
  std::string nastepne_zakonczenie_;
};

}  // namespace axo::rdzen
