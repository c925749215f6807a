#!/usr/bin/env bash
# Installs what the demo needs, builds qlconv, the plug-in and its services
# and converts a bundled sample through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
bash scripts/build.sh demo
echo "--- samples/sjis.txt (Shift-JIS) converted to UTF-8 by the plug-in:"
build/bin/qlconv -f sjis -t utf8 samples/sjis.txt
