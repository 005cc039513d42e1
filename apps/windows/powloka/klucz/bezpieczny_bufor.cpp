#include "klucz/bezpieczny_bufor.hpp"

#include <sodium.h>

namespace axo {

void wymaz(std::string& tekst) noexcept {
  if (!tekst.empty()) sodium_memzero(tekst.data(), tekst.size());
}

void BezpiecznyBufor::wymaz_teraz() noexcept {
  // The vector never reallocates after construction, so capacity covers every byte it held.
  if (bajty_.capacity() > 0) {
    bajty_.resize(bajty_.capacity());
    sodium_memzero(bajty_.data(), bajty_.size());
  }
}

void BezpiecznyBufor::skroc(std::size_t rozmiar) noexcept {
  if (rozmiar < bajty_.size()) {
    sodium_memzero(bajty_.data() + rozmiar, bajty_.size() - rozmiar);
    bajty_.resize(rozmiar);
  }
}

}  // namespace axo
