#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (default 60) and prints, per target, the inputs
# executed, the coverage reached and the corpus size; fails when a target finds a crash, a
# sanitizer report or a broken property. Builds with clang in build-fuzz/ (AXO_KATALOG_FUZZ).
# Each target starts from its seed corpus in fuzz/ziarna/ plus what earlier runs found, kept in
# the build directory; a crashing input is saved there as crash-* and its path printed.
#
#   bench/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
sekundy=${1:-60}
katalog=${AXO_KATALOG_FUZZ:-build-fuzz}
cele=(zapis teksty_protokolu ustawienia most rdzen_json rdzen_weryfikator)

CC=clang CXX=clang++ cmake -S . -B "$katalog" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAXO_FUZZ=ON >/dev/null
cmake --build "$katalog" -j"$(nproc)" --target "${cele[@]/#/fuzz_}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
nieudane=()
printf '%-20s %12s %8s %8s %8s\n' cel wykonania pokrycie cechy korpus
for cel in "${cele[@]}"; do
  korpus="$katalog/korpus/$cel"
  wyniki="$katalog/wyniki/$cel"
  mkdir -p "$korpus" "$wyniki"
  log="$wyniki/ostatni.log"
  if "$katalog/fuzz/fuzz_$cel" -max_total_time="$sekundy" -print_final_stats=1 -max_len=4096 \
      -artifact_prefix="$wyniki/" "$korpus" "fuzz/ziarna/$cel" >"$log" 2>&1; then
    stan=ok
  else
    stan=BLAD
    nieudane+=("$cel")
  fi
  wykonania=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  ostatnia=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  pokrycie=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$ostatnia")
  cechy=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$ostatnia")
  printf '%-20s %12s %8s %8s %8s %s\n' "$cel" "${wykonania:-?}" "${pokrycie:-?}" "${cechy:-?}" \
    "$(find "$korpus" -type f | wc -l)" "$stan"
  if [ "$stan" != ok ]; then
    grep -E 'ERROR|runtime error|Test unit written|SUMMARY' "$log" | head -5 || true
  fi
done
if [ ${#nieudane[@]} -gt 0 ]; then
  echo "fuzz: znaleziono błędy w: ${nieudane[*]}"
  exit 1
fi
