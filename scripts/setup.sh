#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Safe to run again: it installs only what is missing.
#   scripts/setup.sh [--fuzz]   --fuzz adds clang with libFuzzer (scripts/fuzz.sh)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  libzint-dev libxlsxwriter-dev
  libjpeg-dev libpng-dev zlib1g-dev
  fonts-liberation fonts-liberation2 fontconfig
  poppler-utils xdg-utils unzip strace
  qt6-image-formats-plugins zbar-tools
  libqscintilla2-qt6-dev qt6-translations-l10n
)
if [ "${1:-}" = "--fuzz" ]; then
  # clang's sanitizer and fuzzer runtimes are only recommended by clang, and the
  # symbolizer turns the sanitizers' reports into file and line.
  packages+=(clang libclang-rt-dev llvm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
