#!/usr/bin/env bash
# What `ninja velmorin` (the run command's build) builds: the browser program
# and the web-process extension it loads, and no test, benchmark or fuzz target.
# Arguments: the source folder and the build folder.
set -euo pipefail
source_dir=$1
build_dir=$2
inputs=$(ninja -C "$build_dir" -t inputs velmorin)
if ! grep -qx "webext/libvelmorin_webext.so" <<<"$inputs"; then
  echo "the web-process extension is not built with the browser" >&2
  exit 1
fi
if grep -E "^(${source_dir}/)?(tests|bench|fuzz)/" <<<"$inputs" >&2; then
  echo "built with the browser although it does not need them (above)" >&2
  exit 1
fi
