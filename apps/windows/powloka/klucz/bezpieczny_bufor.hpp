#pragma once
// Buffers for key material and record texts: their bytes are overwritten with zeros before the
// memory goes back to the allocator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace axo {

// Overwrites the characters of `tekst` with zeros (the length stays).
void wymaz(std::string& tekst) noexcept;

// A byte buffer of fixed size that is wiped when it is destroyed or reassigned.
class BezpiecznyBufor {
 public:
  BezpiecznyBufor() = default;
  explicit BezpiecznyBufor(std::size_t rozmiar) : bajty_(rozmiar) {}
  ~BezpiecznyBufor() { wymaz_teraz(); }
  BezpiecznyBufor(const BezpiecznyBufor&) = delete;
  BezpiecznyBufor& operator=(const BezpiecznyBufor&) = delete;
  BezpiecznyBufor(BezpiecznyBufor&& inny) noexcept : bajty_(std::move(inny.bajty_)) {
    inny.bajty_.clear();
  }
  BezpiecznyBufor& operator=(BezpiecznyBufor&& inny) noexcept {
    if (this != &inny) {
      wymaz_teraz();
      bajty_ = std::move(inny.bajty_);
      inny.bajty_.clear();
    }
    return *this;
  }

  std::uint8_t* data() noexcept { return bajty_.data(); }
  const std::uint8_t* data() const noexcept { return bajty_.data(); }
  std::size_t size() const noexcept { return bajty_.size(); }
  // Shrinks the visible size; the wiped range still covers the whole allocation.
  void skroc(std::size_t rozmiar) noexcept;
  std::span<const std::uint8_t> widok() const noexcept { return {bajty_.data(), bajty_.size()}; }

 private:
  void wymaz_teraz() noexcept;
  std::vector<std::uint8_t> bajty_;
};

// A text that holds secret content (a record text, a key in Base64); wiped on destruction.
class TajnyTekst {
 public:
  TajnyTekst() = default;
  explicit TajnyTekst(std::string tekst) : tekst_(std::move(tekst)) {}
  ~TajnyTekst() { wymaz(tekst_); }
  TajnyTekst(const TajnyTekst&) = delete;
  TajnyTekst& operator=(const TajnyTekst&) = delete;
  TajnyTekst(TajnyTekst&& inny) noexcept : tekst_(std::move(inny.tekst_)) { inny.tekst_.clear(); }
  TajnyTekst& operator=(TajnyTekst&& inny) noexcept {
    if (this != &inny) {
      wymaz(tekst_);
      tekst_ = std::move(inny.tekst_);
      inny.tekst_.clear();
    }
    return *this;
  }

  std::string& tekst() noexcept { return tekst_; }
  const std::string& tekst() const noexcept { return tekst_; }
  std::string_view widok() const noexcept { return tekst_; }

 private:
  std::string tekst_;
};

}  // namespace axo
