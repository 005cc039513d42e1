// @ts-check
// Titles and descriptions of the core's error codes; `domyslny` serves every unknown code.

/** @param {string} tytul @param {string} opis */
const w = (tytul, opis) => ({ tytul, opis });

export const bledy = {
  domyslny: w('Serwer zwrócił nieoczekiwany błąd.', 'Spróbuj ponownie za chwilę.'),
  kody: {
    E_OFFLINE: w(
      'Brak połączenia z serwerem.',
      'Sprawdź połączenie z internetem. Aplikacja połączy się ponownie automatycznie.',
    ),
    E_BAD_REQUEST: w('Serwer odrzucił dane.', 'Sprawdź wpisane dane i spróbuj ponownie.'),
    E_UNAUTHORIZED: w('Serwer nie rozpoznaje tego urządzenia.', 'Sparuj urządzenie ponownie nowym kodem.'),
    E_FORBIDDEN: w(
      'To działanie nie jest dostępne w przeglądarce.',
      'Wykonaj je na sparowanym telefonie lub komputerze.',
    ),
    E_NOT_FOUND: w('Nie znaleziono elementu.', 'Element mógł zostać usunięty. Odśwież widok.'),
    E_CONFLICT: w('Tego działania nie można teraz wykonać.', 'Odśwież widok i spróbuj ponownie.'),
    E_PAIRING_CODE_INVALID: w(
      'Kod parowania jest nieprawidłowy lub został już użyty.',
      'Sprawdź kod albo wygeneruj nowy.',
    ),
    E_PAIRING_CODE_EXPIRED: w('Kod parowania wygasł.', 'Kod jest ważny 10 minut. Wygeneruj nowy.'),
    E_DEVICE_REVOKED: w('Dostęp tego urządzenia został odwołany.', 'Sparuj urządzenie ponownie nowym kodem.'),
    E_REPLAY: w('To żądanie zostało już przetworzone.', 'Odśwież widok, aby zobaczyć aktualny stan.'),
    E_RESUME_GAP: w('Część zmian nie dotarła do aplikacji.', 'Widok odświeży się automatycznie.'),
    E_CONTRACT_VERSION: w('Ta wersja aplikacji jest nieaktualna.', 'Odśwież stronę, aby wczytać nową wersję.'),
    E_RATE_LIMITED: w('Zbyt wiele prób w krótkim czasie.', 'Odczekaj chwilę i spróbuj ponownie.'),
    E_EXTERNAL_ORIGIN_BLOCKED: w(
      'Działanie zablokowane.',
      'Polecenie pochodzi z treści wiadomości, a treść wiadomości niczego nie uruchamia.',
    ),
    E_MODEL_UNAVAILABLE: w('Asystent jest chwilowo niedostępny.', 'Spróbuj ponownie za kilka minut.'),
    E_AGENT_UNAVAILABLE: w('Agenci w tle są niedostępni.', 'Spróbuj ponownie później.'),
    E_INTEGRATION_UNAVAILABLE: w('Poczta lub kalendarz są niedostępne.', 'Spróbuj ponownie później.'),
    E_VOICE_UNAVAILABLE: w('Obsługa mowy jest niedostępna.', 'Spróbuj ponownie później.'),
    E_DATABASE_UNAVAILABLE: w(
      'Serwer nie może teraz zapisać ani odczytać danych.',
      'Spróbuj ponownie za kilka minut.',
    ),
    E_CONFIRMATION_REQUIRED: w('Działanie wymaga potwierdzenia.', 'Potwierdź je ponownie na tym urządzeniu.'),
    E_CREDENTIAL_REVOKED: w('Ten dostęp został odwołany.', 'Dodaj go ponownie, jeśli jest nadal potrzebny.'),
    E_CREDENTIAL_KEY_UNAVAILABLE: w(
      'Dostępy są chwilowo niedostępne.',
      'Serwer nie może odczytać zapisanych danych. Zgłoś problem administratorowi.',
    ),
    E_INTERNAL: w('Wystąpił błąd serwera.', 'Spróbuj ponownie za chwilę.'),
  },
};
