#!/usr/bin/env bash
# Fails when a library's files include a header of a library it may not use. All editor
# libraries share one include root, so the link graph alone would not see header-only use.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# folder: the folders whose headers its files may include, besides its own
declare -A allowed=(
    [editor/party]="failure"
    [editor/forms]="failure party gzip"
    [editor/storage]="failure"
    [editor/backups]="failure storage forms gzip"
    [editor/state]="failure party forms storage backups gzip protocol"
    [editor/page]="failure party"
    [editor/drafts]="failure party page storage"
    [editor/demo]="failure party gzip"
    [editor/window]="failure page drafts state backups party storage"
    [converter]="protocol"
    [protocol]=""
    [editor/failure]=""
    [editor/gzip]=""
)

status=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${line#*:}")
        case "$header" in
        */*) used=${header%%/*} ;;
        packrelay_protocol.h) used=protocol ;;
        *) [ -e "$(dirname "$file")/$header" ] && continue || used="?" ;;
        esac
        [ "editor/$used" = "$folder" ] && continue
        if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
            echo "$file includes \"$header\": $folder may not use $used" >&2
            status=1
        fi
    done < <(git ls-files -- "$folder/*.cpp" "$folder/*.h" | xargs -r grep -H '^#include "' || true)
done
exit $status
