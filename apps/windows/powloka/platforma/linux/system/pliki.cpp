/*
 * Reads, replaces and appends to files with plain POSIX calls and reports failure through return
 * values. A replacing write fills a temporary file first and renames it over the target only once
 * everything before has succeeded, so readers see either the old content or the new.
 */
#include "platforma/pliki.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace axo::platforma {

namespace {

std::string tekst_bledu(int numer) {
  return std::error_code(numer, std::generic_category()).message();
}

// Writes all of `bajty`, finishing short writes; gives errno on failure, 0 when done.
int zapisz_calosc(int fd, std::string_view bajty) {
  std::size_t zapisano = 0;
  while (zapisano < bajty.size()) {
    const ssize_t n = write(fd, bajty.data() + zapisano, bajty.size() - zapisano);
    if (n < 0) {
      if (errno != EINTR) return errno;
    } else if (n == 0) {
      // A write that makes no progress would loop for ever, so it counts as an input/output error.
      return EIO;
    } else {
      zapisano += static_cast<std::size_t>(n);
    }
  }
  return 0;
}

}  // namespace

std::optional<std::string> wczytaj_plik(const std::filesystem::path& plik) {
  const int fd = open(plik.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> tekst;
  struct stat opis {};
  // Directories and devices give nullopt, while an empty regular file gives an empty string.
  if (fstat(fd, &opis) == 0 && S_ISREG(opis.st_mode)) {
    tekst.emplace();
    char bufor[8192];
    for (;;) {
      const ssize_t n = read(fd, bufor, sizeof bufor);
      if (n > 0) {
        tekst->append(bufor, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        // A failed read throws away what was read so far, so callers do not get half a file.
        tekst.reset();
        break;
      }
    }
  }
  close(fd);
  return tekst;
}

std::optional<std::string> zapisz_plik_atomowo(const std::filesystem::path& plik,
                                               std::string_view tekst) {
  // The temporary name sits beside the target, because rename cannot cross file systems.
  std::string wzor = plik.string() + ".XXXXXX";
  const int fd = mkostemp(wzor.data(), O_CLOEXEC);
  if (fd < 0) return tekst_bledu(errno);
  int blad = zapisz_calosc(fd, tekst);
  // mkostemp creates 0600; the file it replaces is an ordinary user file.
  if (blad == 0 && fchmod(fd, 0644) != 0) blad = errno;
  if (blad == 0 && fsync(fd) != 0) blad = errno;
  // Closes in every case, but an earlier error is kept as the one to report.
  if (close(fd) != 0 && blad == 0) blad = errno;
  if (blad == 0 && rename(wzor.c_str(), plik.c_str()) != 0) blad = errno;
  if (blad != 0) {
    unlink(wzor.c_str());
    return tekst_bledu(blad);
  }
  return std::nullopt;
}

bool dopisz_do_pliku(const std::filesystem::path& plik, std::string_view bajty) {
  const int fd = open(plik.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // With O_APPEND the kernel places each write at the end in one piece.
  const int blad = zapisz_calosc(fd, bajty);
  close(fd);
  return blad == 0;
}

}  // namespace axo::platforma
