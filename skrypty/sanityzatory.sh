#!/usr/bin/env bash
# Builds the C++ suites that do not load WebKit with AddressSanitizer and UndefinedBehaviorSanitizer
# in a directory of their own and runs them. Any leak (nothing is suppressed: the GLib and
# libsecret caches that live until exit stay reachable, so LeakSanitizer does not count them) or
# undefined behaviour fails the run.
# Run inside the test environment (display and D-Bus session), as skrypty/testuj.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
katalog=${AXO_KATALOG_SANITYZATOROW:-build-sanityzatory}

# Line tables only: enough for the sanitizers' reports, and the build is a fifth shorter.
cmake -S . -B "$katalog" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DAXO_SANITYZATORY=ON >/dev/null
cmake --build "$katalog" --target testy_wszystkie -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$katalog" --output-on-failure -j2 --timeout 300
