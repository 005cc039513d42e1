/*
 * Lets one process per session win a named mutex and makes later ones pass their working directory
 * and arguments to it through a pipe. sprawdz settles the role: the winner gets an object, while a
 * later process sends its data with przekaz and gets only a Wynik. The winner then calls
 * nasluchuj, whose thread serves one client at a time: connect, read, decode, callback, one-byte
 * answer. That thread works on Stan through a plain pointer, so the destructor sets koniec and
 * joins it before the state is released.
 */
#include "platforma/jedna_instancja.hpp"

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <thread>

#include "lib/konfiguracja.hpp"
#include "platforma/windows/system/tekst_windows.hpp"
#include "platforma/windows/system/uchwyt.hpp"

namespace axo::platforma {

namespace {

// Limit in bytes on both sides: przekaz refuses a longer message and nasluchuj reads into a buffer
// of this size, so a whole handover fits in one read.
constexpr DWORD kNajwiekszaWiadomosc = 64 * 1024;

std::wstring sid_uzytkownika() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  const Uchwyt wlasny(token);
  DWORD rozmiar = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &rozmiar);
  std::string bufor(rozmiar, '\0');
  if (rozmiar == 0 || !GetTokenInformation(token, TokenUser, bufor.data(), rozmiar, &rozmiar)) {
    return L"";
  }
  wchar_t* tekst = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(bufor.data())->User.Sid, &tekst)) {
    return L"";
  }
  std::wstring sid(tekst);
  LocalFree(tekst);
  return sid;
}

std::wstring nazwa_kanalu(const std::wstring& sid) {
  DWORD sesja = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &sesja);
  return L"\\\\.\\pipe\\" + szeroki(kIdentyfikatorAplikacji) + L"-" + std::to_wstring(sesja) +
         L"-" + sid;
}

// Puts the NUL before each argument, not after it, so no arguments means no NUL and empty
// arguments survive: directory C:\a with x and an empty argument becomes C:\a, NUL, x, NUL, which
// odkoduj splits back into three pieces.
std::string zakoduj(const Przekazanie& p) {
  std::string wiadomosc = p.katalog_roboczy;
  for (const auto& a : p.argumenty) {
    wiadomosc += '\0';
    wiadomosc += a;
  }
  return wiadomosc;
}

Przekazanie odkoduj(const std::string& wiadomosc) {
  Przekazanie p;
  std::size_t poczatek = 0;
  bool pierwszy = true;
  for (;;) {
    const std::size_t koniec = wiadomosc.find('\0', poczatek);
    // For the last piece koniec is npos, so the count is huge and substr stops at the end of the
    // message. An empty message gives one empty piece, hence an empty directory and no arguments.
    std::string czesc = wiadomosc.substr(poczatek, koniec - poczatek);
    if (pierwszy) {
      p.katalog_roboczy = std::move(czesc);
      pierwszy = false;
    } else {
      p.argumenty.push_back(std::move(czesc));
    }
    if (koniec == std::string::npos) break;
    poczatek = koniec + 1;
  }
  return p;
}

std::string katalog_roboczy() {
  const DWORD dlugosc = GetCurrentDirectoryW(0, nullptr);
  if (dlugosc == 0) return {};
  std::wstring katalog(dlugosc, L'\0');
  const DWORD n = GetCurrentDirectoryW(dlugosc, katalog.data());
  // The first call counts the ending NUL and the second does not: C:\a gives 5, then 4. A result
  // of 5 or more here means that the directory changed to a longer one in between.
  if (n == 0 || n >= dlugosc) return {};
  katalog.resize(n);
  return waski(katalog);
}

// Sends the handover and waits for the one-byte answer.
bool przekaz(const std::wstring& kanal, const std::vector<std::string>& argumenty) {
  Uchwyt rura;
  for (int proba = 0; proba < 20 && !rura; ++proba) {
    rura = uchwyt(CreateFileW(kanal.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    // WaitNamedPipeW returns at once when no such pipe exists yet, as when the other process has
    // not reached nasluchuj, so the Sleep spaces the attempts: 20 of them then take about 2
    // seconds.
    if (!rura && !WaitNamedPipeW(kanal.c_str(), 100)) Sleep(100);
  }
  if (!rura) return false;
  DWORD tryb = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(rura.get(), &tryb, nullptr, nullptr);
  // The running instance may bring its window to the front on our behalf.
  AllowSetForegroundWindow(ASFW_ANY);
  const std::string wiadomosc = zakoduj({katalog_roboczy(), argumenty});
  DWORD n = 0;
  if (wiadomosc.size() > kNajwiekszaWiadomosc ||
      !WriteFile(rura.get(), wiadomosc.data(), static_cast<DWORD>(wiadomosc.size()), &n, nullptr)) {
    return false;
  }
  char potwierdzenie = 0;
  return ReadFile(rura.get(), &potwierdzenie, 1, &n, nullptr) && n == 1;
}

// Finishes an overlapped call on `rura` begun with result `rozpoczete`, or cancels it when
// `koniec` is set first or `limit` passes. True when the call succeeded; `n` is what it moved.
bool dokoncz(HANDLE rura, OVERLAPPED& ov, HANDLE koniec, BOOL rozpoczete, DWORD& n,
             DWORD limit = INFINITE) {
  n = 0;
  if (!rozpoczete) {
    const DWORD blad = GetLastError();
    // The client connected between the creation of the pipe and ConnectNamedPipe; that is success,
    // and there is no pending call to wait for.
    if (blad == ERROR_PIPE_CONNECTED) return true;
    if (blad != ERROR_IO_PENDING) return false;
    const HANDLE zdarzenia[2] = {ov.hEvent, koniec};
    // When both events are set the lower index wins, so a call that has completed still counts
    // during a stop.
    if (WaitForMultipleObjects(2, zdarzenia, FALSE, limit) != WAIT_OBJECT_0) {
      CancelIoEx(rura, &ov);
      GetOverlappedResult(rura, &ov, &n, TRUE);  // the cancelled call no longer uses `ov`
      return false;
    }
  }
  return GetOverlappedResult(rura, &ov, &n, FALSE) != 0;
}

}  // namespace

struct JednaInstancja::Stan {
  Uchwyt mutex;
  std::wstring kanal;
  std::wstring sddl;
  // Manual reset: once set it stays set, so the wait in progress and the loop check after it both
  // see the stop.
  Uchwyt koniec = uchwyt(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread watek;
};

JednaInstancja::JednaInstancja(std::unique_ptr<Stan> stan) : stan_(std::move(stan)) {}

JednaInstancja::~JednaInstancja() {
  if (!stan_->watek.joinable()) return;
  SetEvent(stan_->koniec.get());  // ends the listener's wait, whichever it is in
  stan_->watek.join();
}

std::unique_ptr<JednaInstancja> JednaInstancja::sprawdz(const std::vector<std::string>& argumenty,
                                                        Wynik& wynik) {
  auto stan = std::make_unique<Stan>();
  const std::wstring sid = sid_uzytkownika();
  stan->kanal = nazwa_kanalu(sid);
  if (!sid.empty()) stan->sddl = L"D:P(A;;GA;;;" + sid + L")";
  const std::wstring nazwa_mutexu = L"Local\\" + szeroki(kIdentyfikatorAplikacji);
  stan->mutex = uchwyt(CreateMutexW(nullptr, TRUE, nazwa_mutexu.c_str()));
  // CreateMutexW returns a handle also when the mutex already existed; only the last error tells
  // the two cases apart.
  const DWORD blad = GetLastError();
  if (!stan->mutex) {
    wynik = Wynik::niedostepna;
    return nullptr;
  }
  if (blad == ERROR_ALREADY_EXISTS) {
    wynik = przekaz(stan->kanal, argumenty) ? Wynik::przekazano : Wynik::niedostepna;
    return nullptr;
  }
  wynik = Wynik::pierwsza;
  return std::make_unique<JednaInstancja>(std::move(stan));
}

void JednaInstancja::nasluchuj(std::function<void(const Przekazanie&)> obsluga) {
  if (stan_->watek.joinable()) return;
  stan_->watek = std::thread([s = stan_.get(), obsluga = std::move(obsluga)] {
    PSECURITY_DESCRIPTOR opis = nullptr;
    if (!s->sddl.empty()) {
      ConvertStringSecurityDescriptorToSecurityDescriptorW(s->sddl.c_str(), SDDL_REVISION_1, &opis,
                                                           nullptr);
    }
    SECURITY_ATTRIBUTES atrybuty{sizeof atrybuty, opis, FALSE};
    // Every wait is overlapped and also ends on `koniec`, so the destructor stops this thread
    // whatever it is waiting for (a client, a message, a client that never reads the answer).
    const Uchwyt gotowe = uchwyt(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool pierwsza_rura = true;
    while (gotowe && WaitForSingleObject(s->koniec.get(), 0) == WAIT_TIMEOUT) {
      // The first pipe instance of the name must be ours: nobody may serve it before us.
      const Uchwyt rura = uchwyt(CreateNamedPipeW(
          s->kanal.c_str(),
          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
              (pierwsza_rura ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
          kNajwiekszaWiadomosc, kNajwiekszaWiadomosc, 0, opis != nullptr ? &atrybuty : nullptr));
      if (!rura) break;
      pierwsza_rura = false;
      OVERLAPPED ov{};
      ov.hEvent = gotowe.get();
      DWORD n = 0;
      if (!dokoncz(rura.get(), ov, s->koniec.get(), ConnectNamedPipe(rura.get(), &ov), n)) {
        continue;
      }
      std::string wiadomosc(kNajwiekszaWiadomosc, '\0');
      if (dokoncz(rura.get(), ov, s->koniec.get(),
                  ReadFile(rura.get(), wiadomosc.data(), kNajwiekszaWiadomosc, nullptr, &ov), n)) {
        wiadomosc.resize(n);
        // The callback runs before the answer, so the client's wait includes it. A message that
        // could not be read gets no answer, which przekaz reports as false.
        obsluga(odkoduj(wiadomosc));
        const char potwierdzenie = 1;
        if (dokoncz(rura.get(), ov, s->koniec.get(),
                    WriteFile(rura.get(), &potwierdzenie, 1, nullptr, &ov), n)) {
          // The client hangs up once it has the answer; disconnecting earlier would drop it.
          char reszta = 0;
          // No data is expected here: the read ends when the client closes its end, on a stop, or
          // after 5000 ms, and its result does not matter.
          dokoncz(rura.get(), ov, s->koniec.get(), ReadFile(rura.get(), &reszta, 1, nullptr, &ov),
                  n, 5000);
        }
      }
      DisconnectNamedPipe(rura.get());
    }
    if (opis != nullptr) LocalFree(opis);
  });
}

}  // namespace axo::platforma
