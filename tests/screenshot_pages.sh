#!/usr/bin/env bash
# Writes a picture of every page of the main window (at 700x450 and at 1200x900, the podcast
# page's tabs and the RSS reader included) and of every page of the options dialog, as the real
# windows draw them, into build/screenshots/pages/ (or the folder given):
#
#   tests/screenshot_pages.sh [folder]
#
# The pages are reached as a user reaches them (page buttons, the category tree, File > Options)
# by build/tests/strevant_page_shots, which runs the program in folders of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
out=${1:-build/screenshots/pages}
mkdir -p "$out"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=ON >/dev/null
cmake --build build --target strevant_page_shots --parallel "$(nproc)" >/dev/null
QT_QPA_PLATFORM=offscreen ./build/tests/strevant_page_shots "$out" app/Language/sveng.ini
