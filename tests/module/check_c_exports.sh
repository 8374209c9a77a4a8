#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_c_exports.sh so|dll LIBRARY HEADER LIST: the C interface stays what
# hosts were built against. Every function of LIST (one prototype a line, as
# quor_c.h declares it, without the export and calling-convention macros)
# must still be declared so in HEADER and exported by LIBRARY under its plain
# name (no leading underscore, no @N). Functions may be added; none may be
# removed, renamed or given another signature.
set -euo pipefail
kind=$1 library=$2 header=$3 list=$4
case $kind in
  so) exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed 's/@@.*$//') ;;
  dll) exported=$(objdump -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1; next} t && /^\t\[/{print $NF} t && /^$/{t=0}') ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
# The header's declarations, one a line: comments dropped, whitespace folded.
declared=$(perl -0777 -pe 's{/\*.*?\*/}{}gs; s{//[^\n]*}{}g' "$header" | tr '\n' ' ' \
  | grep -oE 'QUOR_C_API [^;#]* QUOR_C_CALL [^;#]*;' \
  | sed -E 's/QUOR_C_API //; s/QUOR_C_CALL //; s/[[:space:]]+/ /g; s/\( /(/g; s/ \)/)/g; s/ ?;$//')
status=0 count=0
while IFS= read -r prototype; do
  case $prototype in ''|'#'*) continue ;; esac
  count=$((count + 1))
  name=$(sed -E 's/^.*[ *]([a-z0-9_]+)\(.*$/\1/' <<<"$prototype")
  if ! grep -qxF -- "$prototype" <<<"$declared"; then
    echo "changed or removed from the header: $prototype"; status=1
  fi
  if ! grep -qxF -- "$name" <<<"$exported"; then
    echo "not exported by its plain name: $name"; status=1
  fi
done < "$list"
[ "$count" -gt 0 ] || { echo "no prototypes in $list"; exit 1; }
echo "$count C functions checked"
exit $status
