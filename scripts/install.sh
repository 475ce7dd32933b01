#!/usr/bin/env bash
# Installs or uninstalls the built plug-ins, the standalone application and the tools.
#
#   install.sh install BUILD_DIR [PREFIX]     without PREFIX: ~/.vst3, ~/.lv2, ~/.clap and ~/.local
#   install.sh uninstall [PREFIX]             removes what the install put there, and nothing else
#
# With PREFIX (an absolute path, e.g. /usr): PREFIX/lib/vst3, PREFIX/lib/lv2, PREFIX/lib/clap,
# PREFIX/bin, PREFIX/lib/amberslope (the record of what was installed), PREFIX/share/doc/amberslope and
# PREFIX/share/man/man1. DESTDIR (with PREFIX only) stages all of it under DESTDIR, to be moved into
# place later: the record names each file where it will be then (under PREFIX), and uninstall with the
# same DESTDIR removes the staged files.
#
# Each install records its files, one path a line. Uninstall removes a recorded file only if it lies
# below one of the places above (worked out from PREFIX or HOME, never read from the record), also
# once symbolic links are followed; every other entry is left alone and named on standard error, and
# uninstall then ends with exit status 1 and keeps the record. Folders left empty below those places
# go too (a bundle), the places themselves stay, except Amberslope's own (…/amberslope) once empty.
set -euo pipefail

die() {
    echo "install.sh: $1" >&2
    exit 2
}

# A folder as given, checked and written one way: absolute, no "." or ".." folders in it, no doubled or
# trailing slash (so that a recorded path compares as text with the places it must lie below).
plain_folder() {
    local what=$1 path=$2
    case "$path" in /*) ;; *) die "$what must be an absolute path, not '$path'" ;; esac
    case "$path/" in */./* | */../*) die "$what must not go through . or ..: '$path'" ;; esac
    case "$path" in *$'\n'*) die "$what must not contain a line break" ;; esac
    while [[ $path == *//* ]]; do path=${path//\/\//\/}; done
    printf '%s' "${path%/}"
}

# `places` (staged folder:folder it goes to) and `record`, for PREFIX or for this user; final paths,
# without DESTDIR.
choose_places() {
    if [ -n "$1" ]; then
        local prefix
        prefix=$(plain_folder PREFIX "$1")
        places=("lib/vst3:$prefix/lib/vst3" "lib/lv2:$prefix/lib/lv2" "lib/clap:$prefix/lib/clap" "bin:$prefix/bin"
                "lib/amberslope:$prefix/lib/amberslope" "share/doc/amberslope:$prefix/share/doc/amberslope"
                "share/man/man1:$prefix/share/man/man1")
        record="$prefix/lib/amberslope/installed-files"
    else
        [ -z "${DESTDIR:-}" ] || die "DESTDIR stages an install under a PREFIX: give PREFIX too (e.g. PREFIX=/usr)"
        local home
        home=$(plain_folder HOME "${HOME:-}")
        places=("lib/vst3:$home/.vst3" "lib/lv2:$home/.lv2" "lib/clap:$home/.clap" "bin:$home/.local/bin"
                "lib/amberslope:$home/.local/lib/amberslope"
                "share/doc/amberslope:$home/.local/share/doc/amberslope"
                "share/man/man1:$home/.local/share/man/man1")
        record="$home/.local/share/amberslope/installed-files"
    fi
    dest=${DESTDIR:-}
}

# True when the recorded PATH lies below one of the places, as written and with the file system's
# symbolic links followed (a linked folder must not lead out); sets `below` to that place.
inside_places() {
    local path=$1 place parent
    case "$path" in /*) ;; *) return 1 ;; esac
    case "$path/" in */./* | */../* | *//*) return 1 ;; esac
    for place in "${places[@]}"; do
        place=${place#*:}
        case "$path" in "$place"/?*) ;; *) continue ;; esac
        below=$place
        parent=$(dirname -- "$dest$path")
        [ -d "$parent" ] || return 0 # gone already: nothing to remove
        parent=$(cd -P -- "$parent" && pwd) || return 1
        place=$(cd -P -- "$dest$place" && pwd) || return 1
        case "$parent/" in "$place"/*) return 0 ;; esac
        return 1
    done
    return 1
}

action=${1:-}
case "$action" in
install)
    build=${2:-}
    [ -n "$build" ] || die "usage: install.sh install BUILD_DIR [PREFIX]"
    choose_places "${3:-}"
    staging=$(mktemp -d)
    trap 'rm -rf "$staging"' EXIT
    DESTDIR="$staging" cmake --install "$build" --prefix /stage >/dev/null
    stage="$staging/stage"
    mkdir -p "$dest$(dirname "$record")"
    # Written as plain text, a path a line: no character in a folder's name means anything here.
    : > "$dest$record.new"
    for place in "${places[@]}"; do
        from="$stage/${place%%:*}"
        to="${place#*:}"
        [ -d "$from" ] || continue
        mkdir -p "$dest$to"
        cp -a "$from/." "$dest$to/"
        (cd "$from" && find . \( -type f -o -type l \) -print0) |
            while IFS= read -r -d '' file; do printf 'file %s/%s\n' "$to" "${file#./}"; done >> "$dest$record.new"
    done
    printf 'file %s\n' "$record" >> "$dest$record.new"
    mv "$dest$record.new" "$dest$record"
    echo "Installed $(grep -c '^file ' "$dest$record") files; the list is in $dest$record"
    ;;
uninstall)
    choose_places "${2:-}"
    if [ ! -f "$dest$record" ]; then
        echo "Nothing to uninstall: no record at $dest$record" >&2
        exit 0
    fi
    refused=0
    removed=0
    while IFS= read -r line || [ -n "$line" ]; do
        case "$line" in
        "file $record" | "root "* | "") continue ;; # the record goes last; older records list places
        "file "*) path=${line#file } ;;
        *)
            echo "install.sh: not removing anything for '$line': not a line of a record" >&2
            refused=$((refused + 1))
            continue
            ;;
        esac
        if ! inside_places "$path"; then
            echo "install.sh: not removing $dest$path: outside the places Amberslope installs to" >&2
            refused=$((refused + 1))
            continue
        fi
        if [ -d "$dest$path" ] && [ ! -L "$dest$path" ]; then
            echo "install.sh: not removing $dest$path: a folder, where a file was installed" >&2
            refused=$((refused + 1))
            continue
        fi
        if [ -e "$dest$path" ] || [ -L "$dest$path" ]; then
            rm -f -- "$dest$path"
            removed=$((removed + 1))
        fi
        dir=$(dirname -- "$path")
        while [ "$dir" != "$below" ] && rmdir -- "$dest$dir" 2>/dev/null; do dir=$(dirname -- "$dir"); done
    done < "$dest$record"
    if [ "$refused" -gt 0 ]; then
        echo "install.sh: removed $removed files; left $refused entries alone (above) and kept the record," \
            "$dest$record" >&2
        exit 1
    fi
    rm -f -- "$dest$record"
    removed=$((removed + 1))
    for place in "${places[@]}" ":$(dirname "$record")"; do
        own=${place#*:}
        if [ "$(basename "$own")" = amberslope ]; then rmdir -- "$dest$own" 2>/dev/null || true; fi
    done
    echo "Uninstalled the $removed files $dest$record listed"
    ;;
*)
    die "usage: install.sh install BUILD_DIR [PREFIX] | install.sh uninstall [PREFIX]"
    ;;
esac
