# Shared by the window benchmarks (sourced, not run): an X display and a session bus with an
# unlocked keyring when none is given, a local core with fresh data, and a fresh home per run
# whose settings point the shell at that core.

if [ -z "${AXO_OKNO_SRODOWISKO:-}" ]; then
  export AXO_OKNO_SRODOWISKO=1
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
  fi
  exec dbus-run-session -- "$0" "$@"
fi

katalog=${AXO_KATALOG_BUDOWY:-build}
powloka="$katalog/apps/windows/powloka/kelvra-axo"
bazowy="$katalog/bench/goly_widok"
rdzen="$katalog/apps/windows/rdzen-lokalny/rdzen-lokalny"
for program in "$powloka" "$bazowy" "$rdzen"; do
  [ -x "$program" ] || { echo "brak $program: najpierw skrypty/buduj.sh" >&2; exit 1; }
done

robocze=$(mktemp -d)
pid_rdzenia=
sprzatnij() {
  [ -n "$pid_rdzenia" ] && kill "$pid_rdzenia" 2>/dev/null && wait "$pid_rdzenia" 2>/dev/null
  rm -rf "$robocze"
}
trap sprzatnij EXIT

# The keyring of this bus, unlocked, so the shell finds an empty store and shows pairing.
mkdir -m 700 "$robocze/breloczek"
printf 'haslo-pomiaru' | HOME="$robocze/breloczek" gnome-keyring-daemon --unlock --components=secrets >/dev/null

"$rdzen" serwuj --adres 127.0.0.1 --port 0 --dane "$robocze/rdzen" >"$robocze/rdzen.txt" 2>&1 &
pid_rdzenia=$!
for _ in $(seq 100); do
  adres_rdzenia=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$robocze/rdzen.txt" | head -n 1 || true)
  [ -n "$adres_rdzenia" ] && break
  sleep 0.1
done
[ -n "$adres_rdzenia" ] || { echo "rdzeń lokalny nie wystartował: $(cat "$robocze/rdzen.txt")" >&2; exit 1; }

# A fresh home for one run; prints its path.
nowy_dom() {
  local dom
  dom=$(mktemp -d "$robocze/przebieg-XXXXXX")
  mkdir -m 700 "$dom/runtime"
  mkdir -p "$dom/config/pl.kelvra.axo.windows"
  printf '{\n  "coreUrl": "%s"\n}\n' "$adres_rdzenia" >"$dom/config/pl.kelvra.axo.windows/ustawienia.json"
  echo "$dom"
}

# Runs a program in the home $1 with the start measurement on; the remaining arguments are
# the command. Standard output goes to $dom/wyjscie.txt.
uruchom_w() {
  local dom=$1
  shift
  HOME="$dom" XDG_CONFIG_HOME="$dom/config" XDG_STATE_HOME="$dom/state" \
    XDG_RUNTIME_DIR="$dom/runtime" "$@" >"$dom/wyjscie.txt" 2>/dev/null
}

# Paired starts (the scripts take --sparowany): the shell is paired once, through its real
# pairing screen, into this bus's keyring with the local core; every later run then starts with
# that identity and counts as painted once the conversation screen is drawn and the title bar
# shows the event stream connected.
sparowany=
sparuj_raz() {
  local dom
  dom=$(nowy_dom)
  HOME="$dom" XDG_STATE_HOME="$dom/state" XDG_RUNTIME_DIR="$dom/runtime" \
    node bench/sparuj.mjs "$dom/config" "$robocze/rdzen" >"$robocze/parowanie.txt" 2>&1 ||
    { echo "parowanie nieudane: $(cat "$robocze/parowanie.txt")" >&2; exit 1; }
  sparowany=1
}

# The element each program's first meaningful screen is known by.
element_dla() {
  if [ "$1" != "$powloka" ]; then
    echo 'h1'
  elif [ -n "$sparowany" ]; then
    echo '.app-okno:has(#belka-stan .axo-plakietka--ok):has(.axo-rozmowa__pole)'
  else
    echo '#formularz-parowania'
  fi
}

mediana() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs one program (the start measurement on, until its first screen is painted); appends
# "<phase> <ms since launch> <run>" lines to $2 ($3 names the run, may be empty) and prints the
# milliseconds to the first painted screen.
zmierz_start() {
  local program=$1 fazy=$2 przebieg=${3:-} dom poczatek koniec
  dom=$(nowy_dom)
  poczatek=$(date +%s%N)
  AXO_POMIAR_STARTU=zakoncz AXO_POMIAR_ELEMENT=$(element_dla "$program") uruchom_w "$dom" timeout 60 "$program" || true
  koniec=$(awk '/^pierwsze-malowanie / { print $2; exit }' "$dom/wyjscie.txt")
  [ -n "$koniec" ] || { echo "$program nie zgłosił pierwszego malowania" >&2; exit 1; }
  awk -v p="$poczatek" -v n="$przebieg" '/^faza / && !widziana[$2]++ { printf "%s %.1f %s\n", $2, ($3 - p) / 1e6, n }' "$dom/wyjscie.txt" >>"$fazy"
  echo $(((koniec - poczatek) / 1000000))
}

# Median, lowest and highest of each phase, in the order of the medians.
tabela_faz() {
  local plik=$1 faza
  for faza in $(awk '{ print $1 }' "$plik" | sort -u); do
    awk -v f="$faza" '$1 == f { print $2 }' "$plik" | sort -n |
      awk -v f="$faza" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%10.1f  %-20s (%.0f–%.0f, %d przebiegów)\n", m, f, v[1], v[NR], NR }'
  done | sort -n
}

# A leading --sparowany of the script that sources this file (its arguments are shared) pairs
# once and is taken off the arguments.
if [ "${1:-}" = --sparowany ]; then
  shift
  sparuj_raz
fi
