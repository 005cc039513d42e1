/*
 * Seals secrets into base64 text and opens them again with one 32-byte key, which lives in a file
 * and, once loaded, in memory. Both directions take the mutex and then call wczytaj_klucz, which
 * creates the key file or checks and reads the existing one, and returns at once when the key is
 * loaded. The sealed text holds the nonce, then the authentication tag and ciphertext, so opening
 * it needs nothing but the key. Key trouble ends in a BladApi 503, unreadable sealed text in
 * nullopt.
 */
#include "sejf.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "obsluga.hpp"

namespace axo::rdzen::dane {

namespace {

static_assert(crypto_secretbox_KEYBYTES == 32);

[[noreturn]] void brak_klucza() {
  throw BladApi(503, "E_CREDENTIAL_KEY_UNAVAILABLE", "Klucz szyfrujący dostępy jest niedostępny.");
}

class Deskryptor {
 public:
  explicit Deskryptor(int fd) : fd_(fd) {}
  Deskryptor(const Deskryptor&) = delete;
  Deskryptor& operator=(const Deskryptor&) = delete;
  ~Deskryptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// write may take only part of the buffer, so the loop moves on by what was written and repeats a
// call interrupted by a signal.
bool zapisz_wszystko(int fd, const unsigned char* dane, std::size_t ile) {
  while (ile > 0) {
    const auto n = write(fd, dane, ile);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dane += n;
    ile -= static_cast<std::size_t>(n);
  }
  return true;
}

bool czytaj_wszystko(int fd, unsigned char* dane, std::size_t ile) {
  while (ile > 0) {
    const auto n = read(fd, dane, ile);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before ile bytes were read, which counts as a failure too.
    if (n <= 0) return false;
    dane += n;
    ile -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Sejf::Sejf(std::filesystem::path plik_klucza) : plik_(std::move(plik_klucza)) {}

Sejf::~Sejf() { sodium_memzero(klucz_.data(), klucz_.size()); }

void Sejf::wczytaj_klucz() {
  if (wczytany_) return;
  if (sodium_init() < 0) brak_klucza();
  {
    // O_EXCL makes creation succeed only if the file does not exist, so an existing key is never
    // overwritten.
    Deskryptor nowy(
        open(plik_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (nowy.get() >= 0) {
      randombytes_buf(klucz_.data(), klucz_.size());
      if (!zapisz_wszystko(nowy.get(), klucz_.data(), klucz_.size()) || fsync(nowy.get()) != 0) {
        sodium_memzero(klucz_.data(), klucz_.size());
        // A partly written file left behind would fail the size check on every later attempt.
        unlink(plik_.c_str());
        brak_klucza();
      }
      wczytany_ = true;
      return;
    }
    if (errno != EEXIST) brak_klucza();
  }
  Deskryptor istniejacy(open(plik_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opis {};
  // The checks use the open descriptor, so they describe the very file that is read below.
  if (istniejacy.get() < 0 || fstat(istniejacy.get(), &opis) != 0 || !S_ISREG(opis.st_mode) ||
      opis.st_size != static_cast<off_t>(klucz_.size()) || opis.st_uid != geteuid()) {
    brak_klucza();
  }
  // The key must stay readable by its owner only.
  if ((opis.st_mode & 077) != 0 && fchmod(istniejacy.get(), 0600) != 0) brak_klucza();
  if (!czytaj_wszystko(istniejacy.get(), klucz_.data(), klucz_.size())) {
    sodium_memzero(klucz_.data(), klucz_.size());
    brak_klucza();
  }
  wczytany_ = true;
}

std::string Sejf::zaszyfruj(const std::string& jawny) {
  std::lock_guard zamek(zamek_);
  wczytaj_klucz();
  std::vector<unsigned char> dane(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                  jawny.size());
  randombytes_buf(dane.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(dane.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(jawny.data()), jawny.size(),
                        dane.data(), klucz_.data());
  std::string wynik(sodium_base64_ENCODED_LEN(dane.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(wynik.data(), wynik.size(), dane.data(), dane.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes the terminating NUL. Five plain bytes give 24 + 16 + 5 = 45, hence
  // 60 characters plus the NUL, cut here to 60.
  wynik.resize(wynik.find('\0'));
  return wynik;
}

std::optional<std::string> Sejf::odszyfruj(const std::string& zaszyfrowany) {
  std::lock_guard zamek(zamek_);
  wczytaj_klucz();
  std::vector<unsigned char> dane(zaszyfrowany.size());
  std::size_t dlugosc = 0;
  // Anything shorter than nonce and tag, 40 bytes, is refused; otherwise the subtraction below
  // would wrap around.
  if (sodium_base642bin(dane.data(), dane.size(), zaszyfrowany.data(), zaszyfrowany.size(), nullptr,
                        &dlugosc, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      dlugosc < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  std::string jawny(dlugosc - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(jawny.data()), dane.data() + crypto_secretbox_NONCEBYTES,
          dlugosc - crypto_secretbox_NONCEBYTES, dane.data(), klucz_.data()) != 0) {
    return std::nullopt;
  }
  return jawny;
}

}  // namespace axo::rdzen::dane
