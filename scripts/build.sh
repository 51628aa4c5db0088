#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to cmake.
#   BUILD_TYPE (default Release); BUILD_TARGETS: space-separated targets (default: all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
type="${BUILD_TYPE:-Release}"
# Unity batches build the program's sources in about half the time (the tests opt out).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_UNITY_BUILD=ON "$@" >/dev/null
# shellcheck disable=SC2206  # split on white space, target names hold none of *?[
targets=(${BUILD_TARGETS:-})
cmake --build "$build" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
