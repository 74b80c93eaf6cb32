#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each one over its seeds.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 20); TARGETs by name (jobparser, print, ...), default
# all. JOBS=n limits the build jobs (default: all cores); FUZZ_SKIP_BUILD=1 uses the
# targets as built. Every run happens in a fresh temporary folder (home, data folders
# and corpus inside it); the targets may write only there. A finding (crash, hang,
# sanitizer report, a write outside that folder) is copied to
# build-fuzz/findings/<target>/ and the script ends with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
seconds="${1:-20}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a number: $seconds" >&2; exit 2 ;;
esac

toolchain_ok() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  local ok=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 || ok=1
  rm -rf "$probe"
  return $ok
}
if ! toolchain_ok; then
  bash scripts/setup.sh --fuzz
  toolchain_ok || { echo "fuzz.sh: clang cannot build libFuzzer targets" >&2; exit 2; }
fi
bash scripts/setup.sh

jobs="${JOBS:-$(nproc)}"
start=$SECONDS
# FUZZ_SKIP_BUILD=1: use the targets as built (several runs of this script at once).
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DWITH_FUZZ=ON -DWITH_TESTS=OFF -DWITH_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_targets
  echo "fuzz.sh: build took $((SECONDS - start)) s"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("${f##*/fuzz_}")
  done
fi

# In memory when the machine has it: the units write and sync files on every run.
tmpbase="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && tmpbase=/dev/shm
root="$(mktemp -d "$tmpbase/hs-fuzz.XXXXXX")"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,config,data,cache,tmp,run}
chmod 700 "$root/run"

export FUZZ_ROOT="$root" HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$src/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
symbolizer="$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | head -n1 || true)"
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

status=0
for t in "${targets[@]}"; do
  exe="$src/build-fuzz/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz.sh: no target $t" >&2
    status=2
    continue
  fi
  rm -rf "$src/build-fuzz/findings/$t"
  corpus="$root/corpus/$t"
  artifacts="$root/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$src/tests/fuzz/corpus/$t" ] && seeds+=("$src/tests/fuzz/corpus/$t")
  dict=()
  [ -f "$src/tests/fuzz/$t.dict" ] && dict+=("-dict=$src/tests/fuzz/$t.dict")
  log="$root/$t.log"
  set +e
  # Leaks are looked for once at the end of a run, not after every input: with Qt's
  # caches that search would take most of the time; growth hits the memory limit.
  (cd "$root/tmp" && "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=16384 -detect_leaks=0 \
     -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$corpus" "${seeds[@]}") >"$log" 2>&1
  rc=$?
  set -e
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)"
  if [ $rc -eq 0 ] && [ -z "$(ls -A "$artifacts")" ]; then
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s (${rate:-?} exec/s), no finding"
  else
    status=1
    mkdir -p "$src/build-fuzz/findings/$t"
    cp -a "$artifacts/." "$src/build-fuzz/findings/$t/" 2>/dev/null || true
    cp "$log" "$src/build-fuzz/findings/$t/fuzz_$t.log"
    echo "fuzz_$t: FINDING (exit $rc), see build-fuzz/findings/$t/"
    grep -E '^(==[0-9]+==ERROR|==WriteGuard==|SUMMARY|.*runtime error)' "$log" | head -n5 || true
  fi
done
exit $status
