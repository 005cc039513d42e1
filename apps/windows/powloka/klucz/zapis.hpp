#pragma once
// The device identity record kept in the key store, and its JSON text.

#include <optional>
#include <string>
#include <string_view>

#include "klucz/bezpieczny_bufor.hpp"

namespace axo {

struct Zapis {
  std::string klucz;  // 32-byte Ed25519 seed, standard Base64 with padding (44 characters)
  std::optional<std::string> deviceId;
  std::optional<std::string> nazwa;
  std::optional<std::string> poziom;
  std::string utworzono;  // e.g. 2026-03-01T08:05:09Z

  // The Base64 seed is key material: wiped when the record goes away.
  ~Zapis();
};

// Reads a record strictly: a JSON object with members in any order, unknown members ignored,
// `klucz` required (string), `deviceId`/`nazwa`/`poziom` string or null, `utworzono` string
// (missing = empty). A duplicate member (at any depth) or a wrong type gives nullopt.
std::optional<Zapis> zapis_z_tekstu(std::string_view tekst);

// Compact JSON in the order klucz, deviceId, nazwa, poziom, utworzono; absent members are null.
TajnyTekst zapis_na_tekst(const Zapis& zapis);

}  // namespace axo
