#!/usr/bin/env bash
# Builds the node program, lays down a data tree from the defaults when there
# is none yet, and starts a node that answers telnet callers on 127.0.0.1
# with the sysop console in this terminal.
#
#   scripts/run.sh [-n NODE] [-p PORT] [-d DATADIR]
#
# NODE     node number, 1 by default; start more nodes in other terminals
#          with -n 2, -n 3 ... (they share the port: a caller reaches
#          whichever node is waiting).
# PORT     telnet port on 127.0.0.1, 2323 by default (VLNR_PORT).
# DATADIR  the data tree, ~/velnor-data by default (VLNR_DATA); it is the
#          drive C: of the node (C:\CONFIG.DAT, C:\BBS\...).
#
# The first run names the board "Velnor BBS" (or VLNR_BOARD_NAME, 1 to 51
# characters), asks for the sysop's password (or takes VLNR_SYSOP_PASSWORD,
# 1 to 15 characters) and makes the first user with it; only its hash is
# stored.
set -euo pipefail
# The data tree holds caller names and logs: no access for other users.
umask 027
repo="$(cd "$(dirname "$0")/.." && pwd)"
node=1
port="${VLNR_PORT:-2323}"
data="${VLNR_DATA:-$HOME/velnor-data}"
while getopts "n:p:d:" opt; do
    case "$opt" in
        n) node="$OPTARG" ;;
        p) port="$OPTARG" ;;
        d) data="$OPTARG" ;;
        *) echo "usage: $0 [-n NODE] [-p PORT] [-d DATADIR]" >&2; exit 2 ;;
    esac
done

build="${VLNR_BUILD_DIR:-$repo/build}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vlnr vlnr-newconfig default_menus default_areas >/dev/null

mkdir -p "$data"
data="$(cd "$data" && pwd)"
export VLNR_ROOT="$data"
export VLNR_LINE="telnet 127.0.0.1:$port"

if [ ! -f "$data/CONFIG.DAT" ]; then
    sysop="${VLNR_SYSOP_NAME:-Sysop}"
    "$build/bin/vlnr-newconfig" 'C:\CONFIG.DAT' 'C:\BBS' "$sysop" "${VLNR_BOARD_NAME:-Velnor BBS}"
    mkdir -p "$data/BBS/SYSFILES" "$data/BBS/SCREENS" "$data/BBS/MSGBASE" "$data/BBS/FILEXFER" "$data/BBS/FILES" \
        "$data/BBS/UPLOADS" "$data/BBS/SYSOP"
    cp -n "$repo"/data/default/SYSTEM/* "$data/BBS/SYSFILES/"
    cp -n "$build"/data/default/SYSTEM/menus.* "$build"/data/default/SYSTEM/groups.* "$data/BBS/SYSFILES/"
    cp -n "$build"/data/default/MSGBASE/* "$data/BBS/MSGBASE/"
    cp -n "$build"/data/default/FILEXFER/* "$data/BBS/FILEXFER/"
    cp -n "$repo"/data/default/FILES/* "$data/BBS/FILES/"
    cp -n "$repo"/data/default/SCREENS/* "$data/BBS/SCREENS/"
    echo "New data tree in $data (sysop: $sysop)"
fi

if [ ! -f "$data/BBS/SYSFILES/USERREC" ]; then
    password="${VLNR_SYSOP_PASSWORD:-}"
    # The user file keeps at most 15 characters of a password.
    while [ -z "$password" ] || [ "${#password}" -gt 15 ] || [ "${password^^}" = QUILT ]; do
        if [ -n "$password" ]; then
            echo "The password must have 1 to 15 characters and not be QUILT." >&2
        fi
        read -r -s -p "Password for the sysop's user (1 to 15 characters, not QUILT): " password
        echo
    done
    (cd "$data" && VLNR_SYSOP_PASSWORD="$password" "$build/bin/vlnr" '/INIT\' "-N$node" '-CC:\CONFIG.DAT' </dev/null >/dev/null)
    unset password
fi
unset VLNR_SYSOP_PASSWORD

echo "Node $node answers telnet on 127.0.0.1:$port (telnet 127.0.0.1 $port)"
cd "$data"
exec "$build/bin/vlnr" "-N$node" '-CC:\CONFIG.DAT'
