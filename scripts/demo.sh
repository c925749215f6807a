#!/usr/bin/env bash
# Installs what is needed, builds qlcs and converts a bundled sample through
# the plug-in with qlconv.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native
echo "--- samples/sjis.txt (Shift-JIS) converted to UTF-8 by the plug-in:"
build/bin/qlconv -f sjis -t utf8 samples/sjis.txt
