#!/usr/bin/env bash
# Installs DuckDB's Node package (@duckdb/node-api, with its prebuilt native
# binding) from the npm registry into a folder of the benchmarks, so that the
# summary and apply benchmarks can run the same work through DuckDB beside
# their other peers. Only the benchmarks use it; the build and the tests never do.
#
#   bench/peers/install-duckdb.sh [FOLDER]   (default: bench/peers/duckdb beside this script)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/duckdb}"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "install-duckdb: node and npm are needed (scripts/install-deps.sh installs them)" >&2
    exit 1
fi
mkdir -p "$target"
if [ ! -f "$target/package.json" ]; then
    printf '{ "name": "tessaron-bench-peers", "private": true }\n' > "$target/package.json"
fi
echo "install-duckdb: installing @duckdb/node-api into $target"
npm install --prefix "$target" --no-audit --no-fund --silent @duckdb/node-api
node -e "require('$target/node_modules/@duckdb/node-api'); console.log('install-duckdb: DuckDB ready')"
