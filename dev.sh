#!/usr/bin/env bash
# One entry point for building, testing and running the project.
#   ./dev.sh setup   install the Debian packages the project needs (apt-get)
#   ./dev.sh build   configure and build (build/)
#   ./dev.sh test    setup, build and run every test, then again under ASan+UBSan
#   ./dev.sh demo    build and run the project's main command
#   ./dev.sh bench   build and run the benchmarks
#   ./dev.sh fuzz    build and run the fuzz targets (FUZZ_RUNS runs each)
#   ./dev.sh tsan    build and run the threaded tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

PACKAGES=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libzip-dev
  libpixman-1-dev libswscale-dev
  clang libclang-rt-dev
  libgtk-3-dev xvfb xauth
  locales
)

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if [ ${#missing[@]} -ne 0 ]; then
    echo "dev.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # The number-format tests need a locale whose decimal separator is a comma.
  if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    echo "dev.sh: generating the de_DE.UTF-8 locale"
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
      echo "dev.sh: could not generate de_DE.UTF-8; the comma-locale tests will skip"
  fi
}

configure() {  # configure DIR [cmake args...]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() {  # build DIR [cmake args...]
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # run_tests DIR
  (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 900)
}

fuzz_targets() {  # fuzz_targets RUNS
  local runs=$1
  CC=clang CXX=clang++ build build-fuzz -DZOR_FUZZ=ON -DZOR_TESTS=OFF
  shopt -s nullglob
  for t in build-fuzz/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    local name corpus
    name=$(basename "$t")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
    echo "dev.sh: $name, $runs runs"
    "$t" -runs="$runs" -max_len=4096 "$corpus" "${seeds[@]}"
  done
}

cmd=${1:-test}
case "$cmd" in
  setup) setup ;;
  build) setup; build build ;;
  test)
    setup
    build build
    run_tests build
    build build-asan -DZOR_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-asan
    fuzz_targets "${FUZZ_RUNS:-20000}"
    echo "dev.sh: all tests passed"
    ;;
  demo)
    setup
    build build
    if [ -x build/particle-render ] && [ -f examples/demo.xml ]; then
      mkdir -p out/demo
      build/particle-render examples/demo.xml out/demo
      echo "dev.sh: frames written to $ROOT/out/demo"
    else
      build/particle-host build/ZOR_ParticlePlugin.so
    fi
    ;;
  bench)
    setup
    build build-bench -DZOR_BENCH=ON -DZOR_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    shopt -s nullglob
    # On a shared machine single runs drift: by default each benchmark runs
    # five times, interleaved with the others, and the ratios compare the
    # fastest runs (bench_image, medians beside them) or medians.
    args=("${@:2}")
    [ ${#args[@]} -eq 0 ] && args=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
                                   --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true)
    for b in build-bench/bench/bench_*; do [ -x "$b" ] && "$b" "${args[@]}"; done
    ;;
  fuzz)
    setup
    fuzz_targets "${FUZZ_RUNS:-1000000}"
    ;;
  tsan)
    setup
    build build-tsan -DZOR_TSAN=ON
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$JOBS" -R "${2:-ThreadPool|CritSec|BackMask|Sync|PoolBandRunner|ImageStamps|Lightning}")
    ;;
  *) echo "usage: $0 {setup|build|test|demo|bench|fuzz|tsan}" >&2; exit 2 ;;
esac
