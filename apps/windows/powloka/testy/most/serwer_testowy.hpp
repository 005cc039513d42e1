#pragma once
// A small HTTP/1.1 server on loopback for tests of the shell's HTTP facility. Each connection is
// served on its own thread by the test's handler, which writes the raw answer itself (so it can
// stream for as long as the client listens).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace axo::testy {

struct ZadanieTestowe {
  std::string metoda;
  std::string sciezka;
  std::map<std::string, std::string> naglowki;  // names in lower case
  std::string cialo;
};

class Polaczenie {
 public:
  explicit Polaczenie(int gniazdo) : gniazdo_(gniazdo) {}
  // False once the client has gone.
  bool wyslij(std::string_view dane) {
    while (!dane.empty()) {
      const auto n = ::send(gniazdo_, dane.data(), dane.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      dane.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int gniazdo_;
};

class SerwerTestowy {
 public:
  using Obsluga = std::function<void(const ZadanieTestowe&, Polaczenie&)>;

  explicit SerwerTestowy(Obsluga obsluga) : obsluga_(std::move(obsluga)) {
    nasluch_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(nasluch_, reinterpret_cast<sockaddr*>(&adres), sizeof adres);
    ::listen(nasluch_, 16);
    socklen_t dl = sizeof adres;
    ::getsockname(nasluch_, reinterpret_cast<sockaddr*>(&adres), &dl);
    port_ = ntohs(adres.sin_port);
    akceptor_ = std::thread([this] { akceptuj(); });
  }

  ~SerwerTestowy() {
    koniec_ = true;
    ::shutdown(nasluch_, SHUT_RDWR);
    ::close(nasluch_);
    akceptor_.join();
    std::vector<std::thread> watki;
    {
      std::lock_guard zamek(blokada_);
      for (int g : gniazda_) ::shutdown(g, SHUT_RDWR);
      watki.swap(watki_);
    }
    for (auto& w : watki) w.join();
    for (int g : gniazda_) ::close(g);
  }

  std::string adres() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<ZadanieTestowe> zadania() const {
    std::lock_guard zamek(blokada_);
    return zadania_;
  }

  // Waits (bounded) until `warunek` holds over the received requests and closed connections.
  bool czekaj(const std::function<bool(const std::vector<ZadanieTestowe>&, int zamkniete)>& warunek,
              std::chrono::seconds limit = std::chrono::seconds(20)) const {
    std::unique_lock zamek(blokada_);
    return sygnal_.wait_for(zamek, limit, [&] { return warunek(zadania_, zamkniete_); });
  }

 private:
  void akceptuj() {
    while (!koniec_) {
      const int g = ::accept(nasluch_, nullptr, nullptr);
      if (g < 0) return;
      std::lock_guard zamek(blokada_);
      gniazda_.push_back(g);
      watki_.emplace_back([this, g] { obsluz(g); });
    }
  }

  void obsluz(int g) {
    std::string dane;
    char bufor[4096];
    size_t koniec_naglowkow = std::string::npos;
    while ((koniec_naglowkow = dane.find("\r\n\r\n")) == std::string::npos) {
      const auto n = ::recv(g, bufor, sizeof bufor, 0);
      if (n <= 0) return zamknij(g);
      dane.append(bufor, static_cast<size_t>(n));
    }
    ZadanieTestowe z;
    const auto pierwsza = dane.substr(0, dane.find("\r\n"));
    const auto s1 = pierwsza.find(' ');
    const auto s2 = pierwsza.find(' ', s1 + 1);
    z.metoda = pierwsza.substr(0, s1);
    z.sciezka = pierwsza.substr(s1 + 1, s2 - s1 - 1);
    size_t poz = dane.find("\r\n") + 2;
    while (poz < koniec_naglowkow) {
      const auto k = dane.find("\r\n", poz);
      const auto linia = dane.substr(poz, k - poz);
      const auto d = linia.find(':');
      std::string nazwa = linia.substr(0, d);
      for (auto& c : nazwa) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      z.naglowki[nazwa] = linia.substr(linia.find_first_not_of(' ', d + 1));
      poz = k + 2;
    }
    z.cialo = dane.substr(koniec_naglowkow + 4);
    if (const auto it = z.naglowki.find("content-length"); it != z.naglowki.end()) {
      const auto dlugosc = std::stoul(it->second);
      while (z.cialo.size() < dlugosc) {
        const auto n = ::recv(g, bufor, sizeof bufor, 0);
        if (n <= 0) break;
        z.cialo.append(bufor, static_cast<size_t>(n));
      }
    }
    {
      std::lock_guard zamek(blokada_);
      zadania_.push_back(z);
    }
    sygnal_.notify_all();
    Polaczenie p(g);
    obsluga_(z, p);
    zamknij(g);
  }

  void zamknij(int g) {
    ::shutdown(g, SHUT_RDWR);
    {
      std::lock_guard zamek(blokada_);
      ++zamkniete_;
    }
    sygnal_.notify_all();
  }

  Obsluga obsluga_;
  int nasluch_ = -1;
  int port_ = 0;
  std::atomic<bool> koniec_{false};
  std::thread akceptor_;
  mutable std::mutex blokada_;
  mutable std::condition_variable sygnal_;
  std::vector<std::thread> watki_;
  std::vector<int> gniazda_;
  std::vector<ZadanieTestowe> zadania_;
  int zamkniete_ = 0;
};

}  // namespace axo::testy
