#!/usr/bin/env bash
# Fails when a file includes a header of a library its folder may not use, when the table
# below allows an edge that no file uses, or when a folder with sources is missing from it.
# All editor libraries share one include root, so the link graph alone would not see
# header-only use.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The libraries by the name their headers are included under, and the folders they live in.
declare -A home=(
    [failure]=editor/failure [gzip]=editor/gzip [party]=editor/party [storage]=editor/storage
    [backups]=editor/backups [state]=editor/state [page]=editor/page [drafts]=editor/drafts
    [demo]=editor/demo [window]=editor/window [forms]=editor/forms
    [converter]=converter [protocol]=protocol [support]=tests/support
)
# Folders whose headers are included without a folder ("gzip_file.h"), besides a file's own.
bare_homes=(converter protocol support)

# folder: the libraries whose headers its files may include, besides its own; each one is used.
declare -A allowed=(
    [editor/failure]=""
    [editor/gzip]=""
    [editor/party]="failure"
    [editor/forms]="failure party gzip"
    [editor/storage]="failure"
    [editor/backups]="failure storage forms gzip"
    [editor/state]="failure party forms storage backups gzip protocol"
    [editor/page]="party"
    [editor/drafts]="failure party page storage"
    [editor/demo]="party gzip"
    [editor/window]="failure page drafts state backups party storage"
    [protocol]=""
    [converter]="protocol"
    [tests/support]="demo"
    [bench]="party backups state demo"
    [fuzz]="converter protocol gzip party forms page"
)

# A test folder tests one library: it may include that library, what the library may, the
# test support, and the few more it names here (each one used).
declare -A tested=(
    [tests/converter]=converter [tests/gzip]=gzip [tests/party]=party [tests/page]=page
    [tests/drafts]=drafts [tests/load_save]=state [tests/window]=window [tests/forms]=forms
)
declare -A test_extra=(
    [tests/party]="demo"
    [tests/drafts]="demo"
    [tests/load_save]="demo page"
    [tests/window]="demo"
    [tests/forms]="state backups"
)

status=0
fail() {
    echo "$*" >&2
    status=1
}

# The folder a file belongs to in the tables: editor/<library>, tests/<folder>, or the top one.
group_of() {
    local rest
    case "$1" in
    editor/*/* | tests/*/*)
        rest=${1#*/}
        group=${1%%/*}/${rest%%/*}
        ;;
    */*) group=${1%%/*} ;;
    *) group=. ;;
    esac
}

# The library a header belongs to, as the file at $1 includes it as $2: "." for the file's own
# folder, "?" for none.
library_of() {
    local name
    case "$2" in
    */*)
        library=${2%%/*}
        return
        ;;
    esac
    library=.
    [ -e "${1%/*}/$2" ] && return
    for name in "${bare_homes[@]}"; do
        library=$name
        [ -e "${home[$name]}/$2" ] && return
    done
    library="?"
}

declare -A used=()
declare -A folders=()
while IFS= read -r file; do
    group_of "$file"
    folders[$group]=1
done < <(git ls-files -- '*.cpp' '*.h')

include='^([^:]+):#include "([^"]+)"'
while IFS= read -r line; do
    [[ "$line" =~ $include ]] || continue
    file=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    group_of "$file"
    folder=$group
    library_of "$file" "$header"
    [ "$library" = . ] && continue
    [ "${home[$library]:-}" = "$folder" ] && continue
    used["$folder $library"]=1
    if [ -n "${allowed[$folder]+set}" ]; then
        may=" ${allowed[$folder]} "
    elif [ -n "${tested[$folder]+set}" ]; then
        lib=${tested[$folder]}
        may=" $lib ${allowed[${home[$lib]}]} support ${test_extra[$folder]:-} "
    else
        continue # reported below, once per folder
    fi
    if [ "$library" = "?" ]; then
        fail "$file includes \"$header\", which is in no library's folder"
    elif [[ "$may" != *" $library "* ]]; then
        fail "$file includes \"$header\": $folder may not use $library"
    fi
done < <(git ls-files -z -- '*.cpp' '*.h' | xargs -0 grep -H '^#include "' || true)

for folder in "${!folders[@]}"; do
    if [ -z "${allowed[$folder]+set}" ] && [ -z "${tested[$folder]+set}" ]; then
        fail "$folder: not in the tables of scripts/check_includes.sh"
    fi
done
for folder in "${!allowed[@]}" "${!test_extra[@]}"; do
    for library in ${allowed[$folder]:-} ${test_extra[$folder]:-}; do
        if [ -z "${used["$folder $library"]+set}" ]; then
            fail "$folder may use $library but includes nothing of it: drop it from the table"
        fi
    done
done
exit $status
