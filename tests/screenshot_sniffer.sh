#!/usr/bin/env bash
# Takes a screenshot of the real sniffer program StrevantOnline under Xvfb so that reviewers can
# look at its skinned main dialog (see screenshot_program.sh for how).
#
#   tests/screenshot_sniffer.sh [output.png]     (default: build/screenshots/sniffer.png)
program=StrevantOnline
out=${1:-build/screenshots/sniffer.png}
first_display=161
# The dialog's window carries the title "Strevant" once it is mapped.
window_up() { DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Strevant"'; }
source "$(dirname "$0")/screenshot_program.sh"
