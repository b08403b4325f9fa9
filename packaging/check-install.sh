#!/usr/bin/env bash
# Checks a built kelvoprogrammer .deb as an installation would leave it,
# without a container: the package is unpacked into a scratch root, its
# maintainer scripts run there (DPKG_ROOT, as dpkg --root gives it; under
# fakeroot when not root), and the result is checked:
#   - owners and modes: nothing an operator could replace (programs, their
#     folder, the update trust file when shipped), the state folders made by
#     the postinst (root:kelvo 2775) and the links to them;
#   - the udev rule gives the Vireo to the group kelvo as well as the seat;
#   - the programs are stripped and hold no build path;
#   - Depends names each package once;
#   - a purge keeps the station's records and settings;
#   - the installed programs keep the station's records in its state folder;
#   - the programs' --version is the package's version (no display needed);
#   - bash completion offers each command's sub-commands, operations and
#     options.
# Usage: packaging/check-install.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
source_root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
failures=0
fail()
{
    echo "$(basename "$deb"): $*" >&2
    failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
opt=/opt/kelvoprogrammer
state=/var/lib/kelvoprogrammer
version=$(dpkg-deb -f "$deb" Version)

# --- Owners and modes, as dpkg will set them ("mode owner/group path").
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sed 's| \./| /|; s|/$||')
entry()
{
    awk -v path="$1" '$3 == path { print $1, $2 }' <<<"$listing"
}
while read -r mode owner path; do
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    # Links carry no mode of their own; everything else only root may change.
    [[ $mode == l* ]] && continue
    if [[ ${mode:5:1} == w || ${mode:8:1} == w ]]; then
        fail "$path is writable by others than root ($mode)"
    fi
done <<<"$listing"
expect()
{
    local got
    got=$(entry "$1")
    [ "$got" = "$2" ] || fail "$1: \"$got\", expected \"$2\""
}
expect $opt "drwxr-xr-x root/root"
expect $opt/kelvo-programmer "-rwxr-xr-x root/root"
expect $opt/kelvo-tool "-rwxr-xr-x root/root"
expect /lib/udev/rules.d/70-kelvo-vireo.rules "-rw-r--r-- root/root"
# What decides update trust besides the programs, when the package has it.
# What decides update trust: root's alone, and kept over upgrades.
expect /etc/kelvoprogrammer "drwxr-xr-x root/root"
expect /etc/kelvoprogrammer/update.inf "-rw-r--r-- root/root"
grep -qx /etc/kelvoprogrammer/update.inf "$scratch/control/conffiles" 2>/dev/null ||
    fail "update.inf is not a conffile"
for folder in updataFlag VireoCfg temp touchParam; do
    target=$(readlink "$root$opt/$folder" || true)
    [ "$target" = "$state/$folder" ] || fail "$opt/$folder links to \"$target\", not $state/$folder"
done
for script in postinst postrm; do
    [ "$(stat -c %a "$scratch/control/$script")" = 755 ] || fail "$script is not 0755"
done

# --- The udev rule: the seat's user and the group kelvo.
while IFS= read -r rule; do
    for part in 'GROUP="kelvo"' 'MODE="0660"' 'TAG+="uaccess"'; do
        grep -qF "$part" <<<"$rule" || fail "udev rule without $part: $rule"
    done
done < <(grep -v '^#' "$root/lib/udev/rules.d/70-kelvo-vireo.rules" | grep .)

# --- Stripped programs without build paths.
for program in "$root$opt/kelvo-programmer" "$root$opt/kelvo-tool"; do
    name=$(basename "$program")
    file "$program" | grep -q ', stripped' || fail "$name is not stripped"
    if readelf -S "$program" | grep -q '\.debug_info'; then
        fail "$name has debug information"
    fi
    if grep -qF "$source_root" "$program"; then
        fail "$name holds the build path $source_root"
    fi
done

# --- Depends: each package once ("a (>= 1) | b" names a and b).
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | awk 'NF { print $1 }')
repeated=$(sort <<<"$depends" | uniq -d)
[ -z "$repeated" ] || fail "Depends names more than once: $(tr "\n" " " <<<"$repeated")"
for needed in libhidapi-hidraw0 libqt5sql5-sqlite fonts-wqy-microhei passwd; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

# --- The maintainer scripts in the scratch root: configure, then a purge of
# a station that has records, settings and one folder never used. Scripts
# that ignore DPKG_ROOT would act on this machine: they are not run.
for script in postinst postrm; do
    if ! grep -q 'DPKG_ROOT' "$scratch/control/$script"; then
        fail "$script ignores DPKG_ROOT; the maintainer scripts were not tried"
        exit 1
    fi
done
mkdir -p "$root/etc"
printf 'root:x:0:\n' >"$root/etc/group"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
# Owners are read in the same (fake) root session that set them.
owners=$("${as_root[@]}" sh -c '
    DPKG_ROOT=$1 sh "$2/postinst" configure >&2 || exit 1
    for folder in "" /mianConfig /updataFlag /VireoCfg /temp /touchParam; do
        stat -c "%u:%g %a $folder" "$1$3$folder"
    done' - "$root" "$scratch/control" "$state") || fail "postinst configure failed"
kelvo=$(awk -F: '$1 == "kelvo" { print $3 }' "$root/etc/group")
[ -n "$kelvo" ] || fail "postinst made no group kelvo"
while read -r ids mode folder; do
    [ "$ids $mode" = "0:$kelvo 2775" ] ||
        fail "$state$folder is $ids $mode, expected root:kelvo ($kelvo) 2775"
done <<<"$owners"
[ "$(wc -l <<<"$owners")" -eq 6 ] || fail "postinst made $(wc -l <<<"$owners") state folders of 6"

records=(trace.sqlite trace.sqlite.spool mianConfig/mianConfig.ini updataFlag/updata.inf
    VireoCfg/vireo.ini temp/firmware.bin)
for record in "${records[@]}"; do
    echo "$record" >"$root$state/$record"
done
for step in remove purge; do
    DPKG_ROOT=$root sh "$scratch/control/postrm" $step 2>"$scratch/postrm.err" ||
        fail "postrm $step failed"
done
for record in "${records[@]}"; do
    [ "$(cat "$root$state/$record" 2>/dev/null)" = "$record" ] || fail "purge lost $state/$record"
done
[ ! -e "$root$state/touchParam" ] || fail "purge left the empty $state/touchParam"
grep -qF "$state is kept" "$scratch/postrm.err" || fail "purge did not say that $state is kept"
# A station that never ran leaves nothing behind.
rm -rf "${root:?}$state"
"${as_root[@]}" env DPKG_ROOT="$root" sh "$scratch/control/postinst" configure
DPKG_ROOT=$root sh "$scratch/control/postrm" purge
[ ! -e "$root$state" ] || fail "purge left the empty $state"

# --- One version, printed without a display.
for program in kelvo-tool kelvo-programmer; do
    printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root$opt/$program" --version 2>&1 || true)
    [ "$printed" = "$program $version" ] || fail "$program --version: \"$printed\", package $version"
done

# --- The station's one record store: the packaged tool run from /opt (a
# private mount namespace shows it there; root only) defaults to the state
# folder, whoever runs it, without KELVO_TRACE_DB.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    mkdir -p "$scratch/home"
    database=$(env -u KELVO_TRACE_DB HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
        unshare -m sh -c '
        mount -t tmpfs none /opt && mkdir /opt/kelvoprogrammer &&
            mount --bind "$1/opt/kelvoprogrammer" /opt/kelvoprogrammer || exit 1
        cd / && /opt/kelvoprogrammer/kelvo-tool log check' - "$root" 2>&1 |
        sed -n 's/^database: //p')
    [ "$database" = "$state/trace.sqlite" ] ||
        fail "the installed kelvo-tool keeps its records in \"$database\", not $state/trace.sqlite"
else
    echo "$(basename "$deb"): the records' default folder is checked as root only" >&2
fi

# --- Bash completion, as bash-completion loads it, against the packaged tool.
completion=$root/usr/share/bash-completion/completions/kelvo-tool
mkdir "$scratch/cwd"
touch "$scratch/cwd/image.hex"
completions=$(cd "$scratch/cwd" && bash -c '
    source "$1"
    complete -p kelvo-tool
    offer() {
        COMP_WORDS=("$2" "${@:3}")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _kelvo_tool
        echo "$1: ${COMPREPLY[*]}"
    }
    offer first "$2" ""
    offer vireo "$2" vireo ""
    offer eeprom "$2" vireo eeprom ""
    offer zelko "$2" zelko ""
    offer operation "$2" zelko --port /dev/ttyUSB0 ""
    offer two-words "$2" zelko --port /dev/ttyUSB0 eeprom ""
    offer model "$2" zelko --model ""
    offer options "$2" log export --
    offer file "$2" hex2bin ""
    offer image "$2" zelko --port /dev/ttyUSB0 program ""' - "$completion" "$root$opt/kelvo-tool")
offered()
{
    local line word
    line=$(grep "^$1: " <<<"$completions") || { fail "completion: no answer for $1"; return; }
    # Whole words between spaces: "read" is not offered by "read-flash".
    local offers=" ${line#*: } "
    for word in "${@:2}"; do
        if [[ $word == !* ]]; then
            if [[ $offers == *" ${word:1} "* ]]; then
                fail "completion $1 offers ${word:1}: $line"
            fi
        else
            [[ $offers == *" $word "* ]] || fail "completion $1 lacks $word: $line"
        fi
    done
}
grep -qx 'complete -F _kelvo_tool kelvo-tool' <<<"$completions" || fail "completion not registered"
offered first hex2bin vireo zelko log pkg blx --version '!image.hex'
offered vireo list program eeprom version '!read' '!image.hex'
offered eeprom read write '!list'
offered zelko --port --model program erase '!image.hex'
offered operation program store erase eeprom '!image.hex'
offered two-words read write '!program'
offered model KM2A410X KM2B41658 '!image.hex'
offered options --since --csv --json
offered file image.hex
offered image image.hex

[ $failures -eq 0 ] || exit 1
echo "$(basename "$deb"): installation checked"
