#pragma once
// The diagnostic log: an append-only text file, one line per entry, "<unix seconds> <text>\n".
//
// Every entry opens the file for appending, writes the whole line with one write and closes it
// (platforma::dopisz_do_pliku), so entries from several threads or processes never cut into each
// other, nothing is lost when the file is deleted in between (the next entry creates it again),
// and nothing is kept buffered. Failures lose the entry silently.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace axo {

inline constexpr std::string_view kPlikDziennika = "axo.log";

// The line written for `tekst` at time `czas`: seconds since 1970 (0 for an earlier clock),
// one space, the text unchanged, a line feed.
std::string wiersz_dziennika(std::chrono::system_clock::time_point czas, std::string_view tekst);

// Appends one entry to the log file `plik`, creating its directory and the file when missing.
// Callable from any thread; never fails.
void dopisz_do_dziennika(const std::filesystem::path& plik, std::string_view tekst);
void dopisz_do_dziennika(const std::filesystem::path& plik, std::string_view tekst,
                         std::chrono::system_clock::time_point czas);

// A line sent by the interface, made safe for the log: every control character (U+0000..U+001F,
// U+007F..U+009F) removed, then cut to its first 300 code points. Bytes that are not UTF-8
// become U+FFFD.
std::string oczysc_wiersz_interfejsu(std::string_view wiersz);

}  // namespace axo
