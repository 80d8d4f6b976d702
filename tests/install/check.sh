#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, builds the consumer against
# it and runs both of its forms.
set -euo pipefail
build="$1"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$src/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
expected=$'0\n0.75\n0.75000000000000011\n0'
for exe in consumer_cmake consumer_pkgconfig; do
    got="$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" "$work/build/$exe")"
    [ "$got" = "$expected" ] || { echo "$exe printed: $got"; exit 1; }
done
"$work/prefix/bin/kalvo" --json -e 'hanning(2)' | grep -q '"re":\[0,0\]'
echo "install consumer: ok"
