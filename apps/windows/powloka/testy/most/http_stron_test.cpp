// The pages' HTTP facility against a loopback server: the address rule, headers and body as
// sent, pulled body pieces, cancelling, bodiless statuses, redirects left to the page.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "lib/most/http_stron.hpp"
#include "serwer_testowy.hpp"

namespace axo::most {
namespace {

using namespace std::chrono_literals;
using testy::Polaczenie;
using testy::SerwerTestowy;
using testy::ZadanieTestowe;

template <typename T>
WynikHttp<T> czekaj(std::future<WynikHttp<T>>& f) {
  if (f.wait_for(20s) != std::future_status::ready) return std::string("test: brak odpowiedzi");
  return f.get();
}

WynikHttp<OdpowiedzHttp> wyslij(HttpStron& http, ZadanieHttp z, const std::string& rdzen,
                                std::uint64_t wlasciciel = 1) {
  auto obietnica = std::make_shared<std::promise<WynikHttp<OdpowiedzHttp>>>();
  auto f = obietnica->get_future();
  http.rozpocznij(wlasciciel, std::move(z), rdzen,
                  [obietnica](WynikHttp<OdpowiedzHttp> w) { obietnica->set_value(std::move(w)); });
  return czekaj(f);
}

WynikHttp<KawalekHttp> czytaj(HttpStron& http, std::uint64_t id, std::uint64_t wlasciciel = 1) {
  auto obietnica = std::make_shared<std::promise<WynikHttp<KawalekHttp>>>();
  auto f = obietnica->get_future();
  http.czytaj(wlasciciel, id,
              [obietnica](WynikHttp<KawalekHttp> w) { obietnica->set_value(std::move(w)); });
  return czekaj(f);
}

struct Cialo {
  bool ok = false;
  std::string tekst;  // the body, or the failure text
};

// Reads to the end.
Cialo cale_cialo(HttpStron& http, std::uint64_t id, size_t* kawalki = nullptr) {
  std::string wynik;
  for (;;) {
    auto k = czytaj(http, id);
    if (auto* b = std::get_if<std::string>(&k)) return {false, *b};
    auto& kawalek = std::get<KawalekHttp>(k);
    EXPECT_LE(kawalek.bajty.size(), HttpStron::kBufor);
    if (kawalki) ++*kawalki;
    wynik += kawalek.bajty;
    if (kawalek.koniec) return {true, wynik};
  }
}

ZadanieHttp zadanie(std::string url, std::string metoda = "GET") {
  ZadanieHttp z;
  z.url = std::move(url);
  z.metoda = std::move(metoda);
  return z;
}

void odpowiedz(Polaczenie& p, const std::string& status, const std::string& cialo,
               const std::string& naglowki = "") {
  p.wyslij("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(cialo.size()) +
           "\r\nConnection: close\r\n" + naglowki + "\r\n" + cialo);
}

void obsluga(const ZadanieTestowe& z, Polaczenie& p) {
  const auto sciezka = z.sciezka.substr(0, z.sciezka.find('?'));
  if (sciezka == "/api/echo") {
    odpowiedz(p, "201 Created", z.metoda + " " + z.cialo, "X-Odpowiedz: tak\r\n");
  } else if (sciezka == "/api/pusto") {
    p.wyslij("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  } else if (sciezka == "/api/dalej") {
    odpowiedz(p, "302 Found", "", "Location: http://example.com/\r\n");
  } else if (sciezka == "/api/duzo") {
    odpowiedz(p, "200 OK", std::string(3 * HttpStron::kBufor + 123, 'x'));
  } else if (sciezka == "/api/strumien") {
    // An event stream: one event at once, then one every 20 ms for as long as the client stays.
    if (!p.wyslij("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n\n")) return;
    while (p.wyslij("data: x\n\n")) std::this_thread::sleep_for(20ms);
  } else {
    odpowiedz(p, "404 Not Found", "brak");
  }
}

TEST(HttpStron, OnlyUrlsUnderTheCoreAddress) {
  const std::string rdzen = "http://127.0.0.1:8080";
  struct Przypadek {
    const char* url;
    bool dozwolony;
  };
  const Przypadek przypadki[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1:8080/api/zdrowie", true},
      {"http://127.0.0.1:8080?x=1", true},
      {"http://127.0.0.1:80801/api", false},
      {"http://127.0.0.1:8080@zly.example/api", false},
      {"http://127.0.0.1:8080.zly.example/", false},
      {"https://127.0.0.1:8080/api", false},
      {"HTTP://127.0.0.1:8080/api", false},
      {"http://127.0.0.1:8080/api x", false},
      {"http://127.0.0.1:8080/\\@zly.example", false},
      {"http://127.0.0.1:8080/api\n", false},
      {"http://127.0.0.1", false},
      {"", false},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.url);
    EXPECT_EQ(url_pod_adresem(p.url, rdzen), p.dozwolony);
  }
  EXPECT_FALSE(url_pod_adresem("http://127.0.0.1:8080/api", ""));
}

TEST(HttpStron, RefusedRequestsNeverReachTheNetwork) {
  SerwerTestowy serwer(obsluga);
  HttpStron http;
  const auto rdzen = serwer.adres();
  struct Przypadek {
    ZadanieHttp zadanie;
    std::string blad;
  };
  const Przypadek przypadki[] = {
      {{"http://example.com/api/echo", "GET", {}, {}},
       "Adres spoza rdzenia jest niedozwolony: http://example.com/api/echo"},
      {{rdzen + "/api/echo", "GET", {{"X-A", "1\r\nX-B: 2"}}, {}},
       "Nieprawidłowy nagłówek HTTP: X-A"},
      {{rdzen + "/api/echo", "GET", {{"Zła nazwa", "1"}}, {}},
       "Nieprawidłowy nagłówek HTTP: Zła nazwa"},
      {{rdzen + "/api/echo", "GET", {{"Host", "inny"}}, {}}, "Nieprawidłowy nagłówek HTTP: Host"},
      {{rdzen + "/api/echo", "GET", {}, std::string("x")}, "Żądanie GET nie może mieć treści"},
      {{rdzen + "/api/echo", "GE T", {}, {}}, "Nieprawidłowa metoda HTTP: GE T"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.blad);
    const auto w = wyslij(http, p.zadanie, rdzen);
    ASSERT_TRUE(std::holds_alternative<std::string>(w));
    EXPECT_EQ(std::get<std::string>(w), p.blad);
  }
  // With no core address at all nothing is allowed.
  EXPECT_TRUE(std::holds_alternative<std::string>(wyslij(http, zadanie(rdzen + "/api/echo"), "")));
  EXPECT_TRUE(serwer.zadania().empty());
  EXPECT_EQ(http.liczba_otwartych(), 0u);
}

TEST(HttpStron, RequestAsSentAndAnswerReadToTheEnd) {
  SerwerTestowy serwer(obsluga);
  HttpStron http;
  const auto w = wyslij(http,
                        {serwer.adres() + "/api/echo?q=1",
                         "PATCH",
                         {{"X-Axo-Test", "wartość"}, {"Content-Type", "application/json"}},
                         std::string("{\"a\":\"\xC5\x82\"}")},
                        serwer.adres());
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(w)) << std::get<std::string>(w);
  const auto& o = std::get<OdpowiedzHttp>(w);
  EXPECT_EQ(o.status, 201);
  EXPECT_TRUE(o.ma_cialo);
  EXPECT_NE(std::find(o.naglowki.begin(), o.naglowki.end(),
                      std::pair<std::string, std::string>{"X-Odpowiedz", "tak"}),
            o.naglowki.end());
  const auto cialo = cale_cialo(http, o.id);
  ASSERT_TRUE(cialo.ok) << cialo.tekst;
  EXPECT_EQ(cialo.tekst, "PATCH {\"a\":\"\xC5\x82\"}");

  const auto z = serwer.zadania().at(0);
  EXPECT_EQ(z.metoda, "PATCH");
  EXPECT_EQ(z.sciezka, "/api/echo?q=1");
  EXPECT_EQ(z.naglowki.at("x-axo-test"), "wartość");
  EXPECT_EQ(z.naglowki.at("content-type"), "application/json");
  EXPECT_EQ(http.liczba_otwartych(), 0u);  // forgotten once read to the end
  // A read after the end: the request is gone.
  EXPECT_EQ(std::get<std::string>(czytaj(http, o.id)), "Nieznane żądanie HTTP");
}

TEST(HttpStron, BodilessStatusesRedirectsAndLargeBodies) {
  SerwerTestowy serwer(obsluga);
  HttpStron http;
  const auto pusto = wyslij(http, zadanie(serwer.adres() + "/api/pusto"), serwer.adres());
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(pusto));
  EXPECT_EQ(std::get<OdpowiedzHttp>(pusto).status, 204);
  EXPECT_FALSE(std::get<OdpowiedzHttp>(pusto).ma_cialo);

  const auto glowa = wyslij(http, zadanie(serwer.adres() + "/api/echo", "HEAD"), serwer.adres());
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(glowa));
  EXPECT_FALSE(std::get<OdpowiedzHttp>(glowa).ma_cialo);

  // The redirect is the page's answer; its target (another host) is never contacted.
  const auto dalej = wyslij(http, zadanie(serwer.adres() + "/api/dalej"), serwer.adres());
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(dalej));
  EXPECT_EQ(std::get<OdpowiedzHttp>(dalej).status, 302);
  EXPECT_TRUE(cale_cialo(http, std::get<OdpowiedzHttp>(dalej).id).ok);

  // A body larger than the buffer arrives whole, in bounded pieces.
  const auto duzo = wyslij(http, zadanie(serwer.adres() + "/api/duzo"), serwer.adres());
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(duzo));
  size_t kawalki = 0;
  const auto cialo = cale_cialo(http, std::get<OdpowiedzHttp>(duzo).id, &kawalki);
  ASSERT_TRUE(cialo.ok) << cialo.tekst;
  EXPECT_EQ(cialo.tekst, std::string(3 * HttpStron::kBufor + 123, 'x'));
  EXPECT_GE(kawalki, 4u);

  const auto obok = wyslij(http, zadanie("http://127.0.0.1:1/api/x"), "http://127.0.0.1:1");
  ASSERT_TRUE(std::holds_alternative<std::string>(obok));
  EXPECT_TRUE(std::get<std::string>(obok).starts_with("Brak połączenia z rdzeniem: "))
      << std::get<std::string>(obok);
  EXPECT_EQ(http.liczba_otwartych(), 0u);
}

TEST(HttpStron, CancellingAbortsTheTransferAndOnlyTheOwnersRequests) {
  SerwerTestowy serwer(obsluga);
  HttpStron http;
  const auto a = wyslij(http, zadanie(serwer.adres() + "/api/strumien"), serwer.adres(), 1);
  const auto b = wyslij(http, zadanie(serwer.adres() + "/api/strumien"), serwer.adres(), 2);
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(a));
  ASSERT_TRUE(std::holds_alternative<OdpowiedzHttp>(b));
  const auto id_a = std::get<OdpowiedzHttp>(a).id;
  const auto id_b = std::get<OdpowiedzHttp>(b).id;

  const auto pierwszy = czytaj(http, id_a, 1);
  ASSERT_TRUE(std::holds_alternative<KawalekHttp>(pierwszy));
  EXPECT_TRUE(std::get<KawalekHttp>(pierwszy).bajty.starts_with("data: 1\n\n"));
  // Another window cannot read or cancel this request.
  EXPECT_EQ(std::get<std::string>(czytaj(http, id_a, 2)), "Nieznane żądanie HTTP");
  http.anuluj(2, id_a);

  // A read waiting for data when its window goes away fails at once.
  auto obietnica = std::make_shared<std::promise<WynikHttp<KawalekHttp>>>();
  auto czeka = obietnica->get_future();
  http.czytaj(1, id_a, [&](WynikHttp<KawalekHttp> w) {
    if (std::holds_alternative<std::string>(w))
      obietnica->set_value(std::move(w));
    else
      http.czytaj(1, id_a,
                  [obietnica](WynikHttp<KawalekHttp> v) { obietnica->set_value(std::move(v)); });
  });
  http.anuluj_wlasciciela(1);
  const auto po = czekaj(czeka);
  ASSERT_TRUE(std::holds_alternative<std::string>(po));
  EXPECT_EQ(std::get<std::string>(po), "Żądanie anulowane");

  // The server sees its client go; the other window's stream goes on.
  EXPECT_TRUE(serwer.czekaj([](const auto&, int zamkniete) { return zamkniete >= 1; }));
  const auto dalej = czytaj(http, id_b, 2);
  ASSERT_TRUE(std::holds_alternative<KawalekHttp>(dalej));
  EXPECT_FALSE(std::get<KawalekHttp>(dalej).bajty.empty());
  EXPECT_EQ(http.liczba_otwartych(), 1u);
  http.anuluj(2, id_b);
  EXPECT_TRUE(serwer.czekaj([](const auto&, int zamkniete) { return zamkniete >= 2; }));
  EXPECT_EQ(http.liczba_otwartych(), 0u);
}

}  // namespace
}  // namespace axo::most
