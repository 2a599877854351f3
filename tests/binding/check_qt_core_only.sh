#!/usr/bin/env bash
# Fails when the binding library's own code uses anything of Qt Gui or Qt Widgets: it lists the
# symbols the library needs and those the two modules define, and reports the ones in both.
# Usage: check_qt_core_only.sh <libbinding.a> <libQt6Gui.so> <libQt6Widgets.so>
set -euo pipefail
library="$1"
shift
needed="$(nm --undefined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort -u)"
defined="$(for module in "$@"; do nm -D --defined-only "$module" | awk '{print $NF}' | sed 's/@.*//'; done | sort -u)"
common="$(comm -12 <(echo "$needed") <(echo "$defined"))"
if [ -n "$common" ]; then
  echo "the binding library uses Qt Gui or Widgets:" >&2
  echo "$common" | c++filt >&2
  exit 1
fi
echo "the binding library uses Qt Core only"
