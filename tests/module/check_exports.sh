#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_exports.sh so|dll LIBRARY ALLOWED [PUBLISHED]: fails when the library
# exports a symbol that no pattern of ALLOWED matches, or lacks one of the
# required ones. For a shared object, every export must carry the version node
# QUOR_1, and every symbol of PUBLISHED (the list of a release, demangled, one
# a line) must still be exported: names may be added, never removed or changed.
set -euo pipefail
kind=$1 library=$2 allowed=$3 published=${4:-}
required=$(dirname "$allowed")/required_exports.txt
status=0
case $kind in
  so)
    # The version node itself is an absolute symbol of its own.
    versioned=$(nm -D --defined-only "$library" | awk '$2 != "A" {print $3}')
    unversioned=$(grep -v '@@QUOR_1$' <<<"$versioned" || true)
    if [ -n "$unversioned" ]; then
      echo "exported without the version node QUOR_1:"; printf '  %s\n' "$unversioned"; status=1
    fi
    names=$(sed 's/@@QUOR_1$//' <<<"$versioned") ;;
  dll) names=$(objdump -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1; next} t && /^\t\[/{print $NF} t && /^$/{t=0}') ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
demangled=$(printf '%s\n' "$names" | c++filt | sed '/^$/d' | sort -u)
patterns=$(grep -v -E '^(#|$)' "$allowed")
unexpected=$(printf '%s\n' "$demangled" | grep -v -E -f <(printf '%s\n' "$patterns") || true)
if [ -n "$unexpected" ]; then
  echo "exported but not part of the interface:"; printf '  %s\n' "$unexpected"; status=1
fi
while IFS= read -r pattern; do
  case $pattern in ''|'#'*) continue ;; esac
  # A here-string, not a pipe: grep -q stops at the first match, and under
  # pipefail the writer's broken pipe would read as a missing export.
  if ! grep -q -E "$pattern" <<<"$demangled"; then
    echo "missing export: $pattern"; status=1
  fi
done < "$required"
if [ -n "$published" ]; then
  while IFS= read -r symbol; do
    case $symbol in ''|'#'*) continue ;; esac
    if ! grep -qxF -- "$symbol" <<<"$demangled"; then echo "no longer exported: $symbol"; status=1; fi
  done < "$published"
fi
echo "$(printf '%s\n' "$demangled" | wc -l) exported symbols checked"
exit $status
