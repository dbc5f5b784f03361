#!/usr/bin/env bash
# Installs what the build and the tests need from Debian packages, and only
# what is missing. Safe to run repeatedly. "setup.sh fuzz" also installs clang
# and libFuzzer for scripts/fuzz.sh (the tests do not need them).
set -euo pipefail

need=()
want_pkgs=(cmake g++ make libgtest-dev libxerces-c-dev libcurl4-openssl-dev libssl-dev locales python3 clang-format)
if [ "${1:-}" = "fuzz" ]; then
    want_pkgs+=(clang libclang-rt-dev)
fi
for p in "${want_pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        need+=("$p")
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#need[@]}" -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# One comma-decimal locale for the locale tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "setup: generating de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8' /etc/locale.gen; then
        $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi
