#!/usr/bin/env bash
# Amberslope — passive program equalizer simulated at circuit level.
# Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#
# InstallScriptTest.sh INSTALL_SCRIPT SCRATCH
# `make install`'s script against scratch folders, from a small stand-in build (the same places as the
# real one, a symbolic link among its files): destinations whose names mean something to a shell or to
# sed, a DESTDIR staging, a per-user install, and an uninstall handed a record that names files
# elsewhere. Everything happens below SCRATCH.
set -uo pipefail

script=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The stand-in build: what `cmake --install` puts in each place the script knows.
build="$scratch/build"
mkdir -p "$build/files"
for name in Amberslope.so manifest.ttl Amberslope.clap amberslope-host libamberslope-hosting.so README.md amberslope.1.gz; do
    echo "$name" > "$build/files/$name"
done
cat > "$build/cmake_install.cmake" <<EOF
set(files "$build/files")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/lib/vst3/Amberslope.vst3/Contents/x86_64-linux" TYPE FILE FILES "\${files}/Amberslope.so")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/lib/lv2/Amberslope.lv2" TYPE FILE FILES "\${files}/manifest.ttl")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/lib/clap" TYPE FILE FILES "\${files}/Amberslope.clap")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/bin" TYPE PROGRAM FILES "\${files}/amberslope-host")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/lib/amberslope" TYPE FILE FILES "\${files}/libamberslope-hosting.so")
file(CREATE_LINK libamberslope-hosting.so "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/amberslope/libamberslope-hosting.so.0" SYMBOLIC)
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/doc/amberslope" TYPE FILE FILES "\${files}/README.md")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/man/man1" TYPE FILE FILES "\${files}/amberslope.1.gz")
EOF
installed=(lib/vst3/Amberslope.vst3/Contents/x86_64-linux/Amberslope.so lib/lv2/Amberslope.lv2/manifest.ttl
           lib/clap/Amberslope.clap
           bin/amberslope-host lib/amberslope/libamberslope-hosting.so lib/amberslope/libamberslope-hosting.so.0
           share/doc/amberslope/README.md share/man/man1/amberslope.1.gz)

# Files (and links) left below a folder.
left_below() { find "$1" \( -type f -o -type l \) 2>/dev/null; }

# The recorded paths, one a line.
recorded() { sed -n 's/^file //p' "$1"; }

# 1. Destinations whose names mean something to sed or a shell: every file is recorded where it lies,
#    and uninstall takes every one of them back.
for name in 'amp&ersand' 'pipe|bar' 'with space' 'back\slash' "quo'te" 'star*' 'br[ack]et' 'dollar$HOME' \
            'semi;colon' 'percent%s'; do
    prefix="$scratch/odd/$name/usr"
    record="$prefix/lib/amberslope/installed-files"
    if ! out=$(bash "$script" install "$build" "$prefix" 2>&1); then
        fail "install into '$prefix': $out"
        continue
    fi
    [ -f "$record" ] || { fail "no record at '$record'"; continue; }
    expected=$(for file in "${installed[@]}"; do echo "$prefix/$file"; done; echo "$record")
    [ "$(recorded "$record" | sort)" = "$(echo "$expected" | sort)" ] ||
        fail "'$name': the record lists"$'\n'"$(recorded "$record")"$'\n'"instead of"$'\n'"$expected"
    if ! out=$(bash "$script" uninstall "$prefix" 2>&1); then
        fail "uninstall from '$prefix': $out"
    fi
    left=$(left_below "$scratch/odd/$name")
    [ -z "$left" ] || fail "'$name': uninstall left $left"
done

# 2. DESTDIR stages the install: the record names the files where they will be once moved into place,
#    and uninstall with the same DESTDIR removes the staged files. Nothing lands under PREFIX itself.
prefix="$scratch/final/usr"
for destdir in "$scratch/stage" "$scratch/stage & more|here/"; do
    record_path="$prefix/lib/amberslope/installed-files"
    staged_record="${destdir%/}$record_path"
    if ! out=$(DESTDIR="$destdir" bash "$script" install "$build" "$prefix" 2>&1); then
        fail "install with DESTDIR '$destdir': $out"
        continue
    fi
    [ ! -e "$prefix" ] || fail "DESTDIR '$destdir': the install wrote to the real $prefix"
    expected=$(for file in "${installed[@]}"; do echo "$prefix/$file"; done; echo "$record_path")
    [ "$(recorded "$staged_record" | sort)" = "$(echo "$expected" | sort)" ] ||
        fail "DESTDIR '$destdir': the record lists"$'\n'"$(recorded "$staged_record")"$'\n'"instead of"$'\n'"$expected"
    while IFS= read -r path; do
        [ -e "${destdir%/}$path" ] || fail "DESTDIR '$destdir': $path is recorded but not staged"
    done < <(recorded "$staged_record")
    if ! out=$(DESTDIR="$destdir" bash "$script" uninstall "$prefix" 2>&1); then
        fail "uninstall with DESTDIR '$destdir': $out"
    fi
    left=$(left_below "$destdir")
    [ -z "$left" ] || fail "DESTDIR '$destdir': uninstall left $left"
done

# 3. For this user: under HOME, and back out.
home="$scratch/home & co"
mkdir -p "$home"
if ! out=$(HOME="$home" bash "$script" install "$build" 2>&1); then
    fail "install for the user: $out"
else
    for path in .vst3/Amberslope.vst3/Contents/x86_64-linux/Amberslope.so .lv2/Amberslope.lv2/manifest.ttl \
                .clap/Amberslope.clap \
                .local/bin/amberslope-host .local/lib/amberslope/libamberslope-hosting.so.0 \
                .local/share/doc/amberslope/README.md .local/share/man/man1/amberslope.1.gz; do
        [ -e "$home/$path" ] || [ -L "$home/$path" ] || fail "the user's install left out ~/$path"
    done
    HOME="$home" bash "$script" uninstall >/dev/null 2>&1 || fail "uninstall for the user"
    left=$(left_below "$home")
    [ -z "$left" ] || fail "the user's uninstall left $left"
fi

# 4. An uninstall handed a record that names files elsewhere removes only what lies below the places
#    it installs to, says which entries it left alone, and fails.
prefix="$scratch/lane/usr"
record="$prefix/lib/amberslope/installed-files"
bash "$script" install "$build" "$prefix" >/dev/null 2>&1 || fail "install into $prefix"
mkdir -p "$scratch/elsewhere" "$prefix/share"
ln -s "$scratch/elsewhere" "$prefix/lib/vst3/linked"
victims=("$scratch/victim" "$prefix/share/not-ours" "$scratch/elsewhere/through-a-link")
for victim in "${victims[@]}"; do echo keep > "$victim"; done
foreign=("$scratch/victim"                           # elsewhere altogether
         "$prefix/share/not-ours"                    # under PREFIX, but none of the places
         "$prefix/lib/vst3/../../share/not-ours"     # climbs out of a place
         "$prefix/lib/vst3//../../../victim"         # the same, spelt otherwise
         "$prefix/lib/vst3/linked/through-a-link"    # a linked folder leads out
         "$prefix/lib/vst3"                          # a place itself
         "relative/victim")                          # no absolute path
for path in "${foreign[@]}"; do printf 'file %s\n' "$path" >> "$record"; done
printf 'root /\n' >> "$record"           # an older record's place: never believed
printf 'rm -rf %s\n' "$scratch" >> "$record"   # not a line of a record
err=$(bash "$script" uninstall "$prefix" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "uninstall with foreign entries ended with $status, not 1"
for victim in "${victims[@]}"; do
    [ -f "$victim" ] || fail "uninstall removed $victim"
done
for path in "${foreign[@]}"; do
    grep -qF "not removing $path" <<< "$err" || fail "uninstall did not name $path:"$'\n'"$err"
done
grep -qF "rm -rf $scratch" <<< "$err" || fail "uninstall did not name the line that is no entry:"$'\n'"$err"
for file in "${installed[@]}"; do
    [ ! -e "$prefix/$file" ] || fail "uninstall kept the installed $file"
done
[ -f "$record" ] || fail "uninstall dropped the record it refused entries of"

# 5. Commands that cannot be carried out change nothing.
empty_home="$scratch/empty-home"
mkdir -p "$empty_home"
# (Run from a folder of their own, so that even a script that took these would write below SCRATCH.)
mkdir -p "$scratch/cwd/inner"
for case in "DESTDIR=$scratch/d:install:$build" "DESTDIR=$scratch/d:uninstall:" \
            "PREFIX=relative/usr:install:$build" "PREFIX=$scratch/cwd/inner/../usr:install:$build"; do
    IFS=: read -r setting action from <<< "$case"
    if [[ $setting == DESTDIR=* ]]; then
        (cd "$scratch/cwd" && HOME="$empty_home" DESTDIR="${setting#DESTDIR=}" bash "$script" "$action" $from \
            >/dev/null 2>&1)
    else
        (cd "$scratch/cwd" && HOME="$empty_home" bash "$script" "$action" $from "${setting#PREFIX=}" >/dev/null 2>&1)
    fi
    status=$?
    [ "$status" -eq 2 ] || fail "$case ended with $status, not 2"
    [ -z "$(ls -A "$empty_home")" ] || fail "$case wrote into HOME"
    [ ! -e "$scratch/d" ] || fail "$case wrote into DESTDIR"
    [ -z "$(ls -A "$scratch/cwd" | grep -v '^inner$')" ] || fail "$case installed something"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
rm -rf "$scratch"
echo "install script: odd destinations, DESTDIR staging, per-user install and a foreign record all check out"
