/*
 * Calls the running core's administration endpoint with one blocking HTTP request. The address and
 * token come from a JSON file in the data directory, which is read again on every call, so nothing
 * is kept between calls. Problems up to and including the connection become BrakSerwera, while an
 * answer outside 200–299 or one that is not JSON becomes BladAdministracji, so a caller can tell a
 * stopped server from a refused command.
 */
#include "serwer/administracja.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>

#include "serwer/serwer.hpp"

namespace axo::rdzen {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

nlohmann::json wywolaj_administracje(const std::filesystem::path& katalog,
                                     const std::string& polecenie, const nlohmann::json& cialo) {
  const auto plik = katalog / kPlikAdministracji;
  std::ifstream wejscie(plik);
  if (!wejscie) throw BrakSerwera("rdzeń lokalny nie działa (brak " + plik.string() + ")");
  // With exceptions turned off, malformed JSON comes back as a discarded value, so a damaged file
  // ends in BrakSerwera below instead of a parser exception.
  const auto opis = nlohmann::json::parse(wejscie, nullptr, false);
  if (opis.is_discarded() || !opis.is_object() || !opis.contains("administracja") ||
      !opis["administracja"].is_string() || !opis.contains("token") || !opis["token"].is_string()) {
    throw BrakSerwera("rdzeń lokalny nie działa (uszkodzony " + plik.string() + ")");
  }
  // "http://127.0.0.1:PORT"
  const std::string adres = opis["administracja"].get<std::string>();
  const auto dwukropek = adres.rfind(':');
  const auto ukosnik = adres.find("//");
  if (dwukropek == std::string::npos || ukosnik == std::string::npos || dwukropek < ukosnik) {
    throw BrakSerwera("rdzeń lokalny nie działa (zły adres w " + plik.string() + ")");
  }
  const std::string host = adres.substr(ukosnik + 2, dwukropek - ukosnik - 2);
  const std::string port = adres.substr(dwukropek + 1);

  net::io_context io;
  beast::tcp_stream strumien(io);
  strumien.expires_after(std::chrono::seconds(10));
  try {
    net::ip::tcp::resolver resolver(io);
    strumien.connect(resolver.resolve(host, port));
  } catch (const boost::system::system_error& e) {
    throw BrakSerwera("rdzeń lokalny nie działa (" + adres + ": " + e.code().message() + ")");
  }
  http::request<http::string_body> zadanie{http::verb::post, "/admin/" + polecenie, 11};
  zadanie.set(http::field::host, host);
  zadanie.set(http::field::authorization, "Bearer " + opis["token"].get<std::string>());
  zadanie.set(http::field::content_type, "application/json");
  zadanie.body() = cialo.dump();
  // Sets Content-Length from the body, so it has to follow the body assignment.
  zadanie.prepare_payload();
  http::write(strumien, zadanie);
  beast::flat_buffer bufor;
  http::response<http::string_body> odpowiedz;
  http::read(strumien, bufor, odpowiedz);
  const auto wynik = nlohmann::json::parse(odpowiedz.body(), nullptr, false);
  if (odpowiedz.result_int() < 200 || odpowiedz.result_int() > 299) {
    std::string wiadomosc = "rdzeń odpowiedział kodem " + std::to_string(odpowiedz.result_int());
    if (!wynik.is_discarded() && wynik.is_object() && wynik.contains("message") &&
        wynik["message"].is_string()) {
      wiadomosc = wynik["message"].get<std::string>();
    }
    throw BladAdministracji(wiadomosc);
  }
  if (wynik.is_discarded()) throw BladAdministracji("rdzeń odpowiedział niepoprawnym JSON");
  return wynik;
}

}  // namespace axo::rdzen
