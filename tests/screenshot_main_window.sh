#!/usr/bin/env bash
# Takes a screenshot of the real main program under Xvfb so that reviewers can look at the main
# window (see screenshot_program.sh for how).
#
#   tests/screenshot_main_window.sh [output.png]     (default: build/screenshots/main_window.png)
program=Strevant
out=${1:-build/screenshots/main_window.png}
first_display=91
# The show handler's library loading is its last step that writes to the error stream: once
# the first such line is there, the main window is up.
window_up() { grep -q "Strevant: library" "$1"; }
source "$(dirname "$0")/screenshot_program.sh"
