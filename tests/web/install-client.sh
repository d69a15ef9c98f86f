#!/usr/bin/env bash
# Installs the browser tests' client, puppeteer-core as package-lock.json pins it, into
# tests/web/node_modules with `npm ci`; does nothing when what is there came from this very lockfile.
set -euo pipefail
cd "$(dirname "$0")"
# Two builds of one source folder may run their suites at once: one installs, the other waits.
exec 9<"$(basename "$0")"
flock 9
stamp=node_modules/.installed-from-lockfile
wanted=$( (node --version; sha256sum package-lock.json) | sha256sum | cut -d' ' -f1)
if [[ -f $stamp && $(<"$stamp") == "$wanted" ]]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "The browser tests need Node.js and npm: run scripts/setup.sh test" >&2
  exit 1
fi
# No package's own install scripts run: the client needs none, and the browser is Debian's.
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
echo "$wanted" >"$stamp"
