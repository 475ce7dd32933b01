#!/usr/bin/env bash
# Installs or uninstalls the built plug-ins, the standalone application and the tools.
#
#   install.sh install BUILD_DIR [PREFIX]     without PREFIX: ~/.vst3, ~/.lv2 and ~/.local
#   install.sh uninstall [PREFIX]             removes exactly what the install put there
#
# With PREFIX (e.g. /usr): PREFIX/lib/vst3, PREFIX/lib/lv2, PREFIX/bin, PREFIX/lib/amberslope (the
# tools' library) and PREFIX/share/doc/amberslope; DESTDIR is honoured. Each install records its
# files, and uninstall removes those and the folders that are empty afterwards.
set -euo pipefail

action=${1:-}
record_for() {
    if [ -n "$1" ]; then echo "${DESTDIR:-}$1/lib/amberslope/installed-files"
    else echo "$HOME/.local/share/amberslope/installed-files"; fi
}

case "$action" in
install)
    build=${2:?usage: install.sh install BUILD_DIR [PREFIX]}
    prefix=${3:-}
    record=$(record_for "$prefix")
    staging=$(mktemp -d)
    trap 'rm -rf "$staging"' EXIT
    DESTDIR="$staging" cmake --install "$build" --prefix /stage >/dev/null
    stage="$staging/stage"
    if [ -n "$prefix" ]; then
        root="${DESTDIR:-}$prefix"
        places=("lib/vst3:$root/lib/vst3" "lib/lv2:$root/lib/lv2" "bin:$root/bin"
                "lib/amberslope:$root/lib/amberslope" "share/doc/amberslope:$root/share/doc/amberslope"
                "share/man/man1:$root/share/man/man1")
    else
        places=("lib/vst3:$HOME/.vst3" "lib/lv2:$HOME/.lv2" "bin:$HOME/.local/bin"
                "lib/amberslope:$HOME/.local/lib/amberslope"
                "share/doc/amberslope:$HOME/.local/share/doc/amberslope"
                "share/man/man1:$HOME/.local/share/man/man1")
    fi
    mkdir -p "$(dirname "$record")"
    : > "$record.new"
    for place in "${places[@]}"; do
        from="$stage/${place%%:*}"
        to="${place#*:}"
        [ -d "$from" ] || continue
        mkdir -p "$to"
        cp -a "$from/." "$to/"
        echo "root $to" >> "$record.new"
        (cd "$from" && find . -type f -o -type l) | sed "s|^\./|file $to/|" >> "$record.new"
    done
    echo "file $record" >> "$record.new"
    mv "$record.new" "$record"
    echo "Installed $(grep -c '^file ' "$record") files; the list is in $record"
    ;;
uninstall)
    prefix=${2:-}
    record=$(record_for "$prefix")
    if [ ! -f "$record" ]; then
        echo "Nothing to uninstall: no record at $record" >&2
        exit 0
    fi
    mapfile -t roots < <(sed -n 's/^root //p' "$record")
    while IFS= read -r file; do
        rm -f "$file"
        # Folders left empty below the places it installed into (a bundle), never those places.
        dir=$(dirname "$file")
        for root in "${roots[@]}"; do
            case "$dir" in "$root"/*)
                while [ "$dir" != "$root" ] && rmdir "$dir" 2>/dev/null; do dir=$(dirname "$dir"); done ;;
            esac
        done
    done < <(sed -n 's/^file //p' "$record")
    # The folders that are Amberslope's own go too, once empty.
    for own in "${roots[@]}" "$(dirname "$record")"; do
        [ "$(basename "$own")" = amberslope ] && rmdir "$own" 2>/dev/null || true
    done
    echo "Uninstalled what $record listed"
    ;;
*)
    echo "usage: install.sh install BUILD_DIR [PREFIX] | install.sh uninstall [PREFIX]" >&2
    exit 2
    ;;
esac
