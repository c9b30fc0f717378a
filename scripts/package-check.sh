#!/usr/bin/env bash
# Installs both Debian packages with apt on a fresh Debian machine and runs them under systemd: a Debian
# root made with debootstrap, booted with systemd-nspawn (systemd as its PID 1, a network of its own with
# nothing but loopback). Run by hand as root; it downloads (Debian's mirror) and takes minutes, so CI runs
# only the package test of CTest (tests/packages). What it checks: docs/install.md, "Checking the packages
# on a fresh machine".
#   scripts/package-check.sh [folder]   # the machine and its download cache (default
#                                       # /var/tmp/quilvane-package-check); kept, so a second run is fast
# QV_DEBS=<folder> takes the .deb files from there instead of building them with scripts/package.sh.
# QV_MIRROR=<url> is the Debian mirror (default http://deb.debian.org/debian).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(realpath -m "${1:-/var/tmp/quilvane-package-check}")"
mirror="${QV_MIRROR:-http://deb.debian.org/debian}"
name=quilvane-check
[ "$(id -u)" = 0 ] || { echo "package-check: run as root (debootstrap, systemd-nspawn)" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }
mkdir -p "$dir/out" "$dir/apt-archives"
out="$dir/out"
rm -f "$out"/*

need=()
command -v debootstrap >/dev/null || need+=(debootstrap)
command -v systemd-nspawn >/dev/null || need+=(systemd-container)
command -v convert >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

# ---- the packages -----------------------------------------------------------------------------------------
if [ -n "${QV_DEBS:-}" ]; then
  debs="$(realpath "$QV_DEBS")"
else
  step "scripts/package.sh"
  debs="$dir/debs"
  rm -rf "$debs"
  "$here/scripts/package.sh" "$debs" >"$out/package.log" 2>&1 || { tail -30 "$out/package.log"; fail "package.sh"; }
fi
client_deb=$(ls "$debs"/quilvane-client_*.deb | tail -1)
platform_deb=$(ls "$debs"/quilvane-platform_*.deb | tail -1)
version=$(dpkg-deb -f "$platform_deb" Version)
echo "$(basename "$client_deb") $(basename "$platform_deb")"

# ---- a fresh machine --------------------------------------------------------------------------------------
# The base system is made once; each run starts from a copy of it.
base="$dir/base"
if [ ! -f "$dir/base.done" ]; then
  step "debootstrap bookworm (once)"
  rm -rf "$base"
  debootstrap --variant=minbase \
    --include=systemd,systemd-sysv,dbus,ca-certificates,xvfb,xdotool,x11-apps,desktop-file-utils,xdg-utils \
    bookworm "$base" "$mirror" >"$out/debootstrap.log" 2>&1 || { tail -20 "$out/debootstrap.log"; fail "debootstrap"; }
  touch "$dir/base.done"
fi
machine="$dir/machine"
rm -rf "$machine"
cp -a "$base" "$machine"
echo "$name" >"$machine/etc/hostname"
mkdir -p "$machine/root/debs"
cp "$client_deb" "$platform_deb" "$machine/root/debs/"
# The second version for the upgrade: the same files, a higher version.
upgrade="$dir/upgrade"
rm -rf "$upgrade"
mkdir -p "$upgrade"
for deb in "$client_deb" "$platform_deb"; do
  dpkg-deb -R "$deb" "$upgrade/tree"
  sed -i "s/^Version: .*/Version: $version+check1/" "$upgrade/tree/DEBIAN/control"
  dpkg-deb -b "$upgrade/tree" "$machine/root/debs/" >/dev/null
  rm -rf "$upgrade/tree"
done
rm -rf "$upgrade"

nspawn=(systemd-nspawn -q -D "$machine" -M "$name" --register=no --keep-unit
        --bind="$dir/apt-archives:/var/cache/apt/archives")
# Only what the packages depend on (no recommended packages); a scratch machine needs no fsync.
apt_install=(apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 -o Dpkg::Options::=--force-unsafe-io)

# The check's own tools (not dependencies of the packages); downloads what the packages depend on, with the host's network, before the machine boots without one.
step "download the dependencies"
"${nspawn[@]}" --setenv=DEBIAN_FRONTEND=noninteractive /bin/sh -c \
  "apt-get update -q && ${apt_install[*]} procps iproute2 && ${apt_install[*]} --download-only /root/debs/quilvane-platform_${version}_*.deb /root/debs/quilvane-client_${version}_*.deb" \
  >"$out/download.log" 2>&1 || { tail -30 "$out/download.log"; fail "downloading the dependencies"; }

# ---- boot ----------------------------------------------------------------------------------------------
nspawn_pid=
leader=
boot() {
  "${nspawn[@]}" -b --private-network --console=read-only >>"$out/boot.log" 2>&1 &
  nspawn_pid=$!
  leader=
  for _ in $(seq 1 100); do
    leader=$(pgrep -P "$nspawn_pid" 2>/dev/null | head -1 || true)
    [ -n "$leader" ] && [ "$(cat "/proc/$leader/comm" 2>/dev/null)" = systemd ] && break
    leader=
    sleep 0.1
  done
  [ -n "$leader" ] || { cat "$out/boot.log"; fail "the machine did not boot"; }
  for _ in $(seq 1 100); do inside test -S /run/systemd/private && break; sleep 0.1; done
  local state
  state=$(inside timeout 120 systemctl is-system-running --wait || true)
  echo "booted: systemd is $state"
  [ "$state" = running ] || { inside systemctl --failed --no-pager || true; fail "the machine is $state"; }
}
poweroff() {
  [ -n "$nspawn_pid" ] || return 0
  inside systemctl poweroff >/dev/null 2>&1 || true
  for _ in $(seq 1 300); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$nspawn_pid" 2>/dev/null || true
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
}
trap poweroff EXIT
# inside <command...>: runs in the booted machine (its namespaces, a clean environment) as root.
inside() {
  nsenter -t "$leader" -a -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}

step "boot"
boot

# ---- install ----------------------------------------------------------------------------------------------
step "apt install ./quilvane-platform ./quilvane-client"
inside "${apt_install[@]}" "/root/debs/quilvane-platform_${version}_amd64.deb" "/root/debs/quilvane-client_${version}_amd64.deb" \
  >"$out/install.log" 2>&1 || { tail -30 "$out/install.log"; fail "apt install"; }
grep -E "^(Setting up quilvane|W:|E:)|quilvane-platform:" "$out/install.log" || true

# check_service: the unit runs under systemd with its user, state, exported authority and journal.
check_service() {
  local state
  for _ in $(seq 1 100); do
    state=$(inside systemctl is-active quilvane-platform || true)
    [ "$state" = active ] && break
    sleep 0.2
  done
  inside systemctl status quilvane-platform --no-pager -n 0 >"$out/status.log" 2>&1 || true
  [ "$state" = active ] || { cat "$out/status.log"; inside journalctl -u quilvane-platform --no-pager -n 40; fail "quilvane-platform is $state"; }
  [ "$(inside systemctl is-enabled quilvane-platform)" = enabled ] || fail "quilvane-platform is not enabled"
  # Still the same process a moment later: not a start that fails and is restarted.
  local main
  main=$(inside systemctl show -p MainPID --value quilvane-platform)
  sleep 2
  if [ "$main" = 0 ] || [ "$(inside systemctl show -p MainPID --value quilvane-platform)" != "$main" ]; then
    inside journalctl -u quilvane-platform --no-pager -o cat -n 12
    fail "quilvane-platform does not stay up"
  fi
  sed -n '1,3p' "$out/status.log"
  [ "$(inside stat -c %U "/proc/$main")" = quilvane ] || fail "the platform does not run as quilvane"
  inside getent passwd quilvane >/dev/null || fail "no user quilvane"
  [ "$(inside stat -c '%U %a' /var/lib/quilvane-platform)" = "quilvane 700" ] || fail "/var/lib/quilvane-platform: $(inside stat -c '%U %a' /var/lib/quilvane-platform)"
  inside grep -q 'BEGIN CERTIFICATE' /etc/quilvane/platform-ca.pem || fail "/etc/quilvane/platform-ca.pem not exported"
  inside test -s /etc/quilvane/update.pub || fail "/etc/quilvane/update.pub not exported"
  [ "$(inside readlink -f /usr/lib/quilvane/platform-ca.pem)" = /etc/quilvane/platform-ca.pem ] || fail "the program folder's platform-ca.pem"
  inside journalctl -u quilvane-platform --no-pager -o cat >"$out/journal.log"
  [ -s "$out/journal.log" ] || fail "nothing of quilvane-platform in the journal"
  # Listening inside the machine: login, web, room and media signalling.
  for port in $(inside sh -c "sed -n 's/^Port=//p' /etc/quilvane/platform.ini" | head -4); do
    for _ in $(seq 1 50); do inside ss -Hltn "sport = :$port" | grep -q . && break; sleep 0.2; done
    inside ss -Hltn "sport = :$port" | grep -q . || fail "nothing listens on port $port"
  done
}

step "the service"
check_service
echo "journal:"; head -8 "$out/journal.log" | sed 's/^/  /'
inside systemd-analyze verify /lib/systemd/system/quilvane-platform.service >"$out/verify.log" 2>&1 \
  || { cat "$out/verify.log"; fail "systemd-analyze verify"; }
if [ -s "$out/verify.log" ]; then cat "$out/verify.log"; fi
inside systemd-analyze security quilvane-platform --no-pager >"$out/security.log" 2>&1 || true
tail -1 "$out/security.log"

step "the menu entry and room: links"
inside desktop-file-validate /usr/share/applications/quilvane-chatroom.desktop || fail "desktop-file-validate"
inside useradd -m -s /bin/bash alice
as_alice=(setpriv --reuid=alice --regid=alice --init-groups -- env -i HOME=/home/alice USER=alice LOGNAME=alice
          PATH=/usr/bin:/bin XDG_RUNTIME_DIR=/run/user/alice DISPLAY=:5 LANG=C.UTF-8)
inside install -d -o alice -g alice -m 0700 /run/user/alice
handler=$(inside "${as_alice[@]}" xdg-mime query default x-scheme-handler/room || true)
echo "xdg-mime query default x-scheme-handler/room: $handler"
[ "$handler" = quilvane-chatroom.desktop ] || fail "room: links are not handed to quilvane-chatroom.desktop"
# ---- a user of the machine: the client from the menu's command ----------------------------------------------
step "the client: sign in by keyboard"
# user_unit <unit> <command...>: a program of alice's that keeps running, as a unit of the machine's systemd
# (which ends it when the machine stops); its output goes to the journal.
user_unit() {
  local unit="$1"
  shift
  inside systemd-run --quiet --unit="$unit" --uid=alice --gid=alice -p WorkingDirectory=/home/alice \
    --setenv=HOME=/home/alice --setenv=USER=alice --setenv=LOGNAME=alice --setenv=PATH=/usr/bin:/bin \
    --setenv=XDG_RUNTIME_DIR=/run/user/alice --setenv=DISPLAY=:5 --setenv=LANG=C.UTF-8 "$@"
}
unit_log() { inside journalctl -u "$1" --no-pager -o cat; }
user_unit qv-xvfb Xvfb :5 -screen 0 1280x800x24 -nolisten tcp
for _ in $(seq 1 50); do inside test -S /tmp/.X11-unix/X5 && break; sleep 0.1; done
inside test -S /tmp/.X11-unix/X5 || { unit_log qv-xvfb; fail "Xvfb"; }
# as_user <command...>: alice's command on her display.
as_user() { inside "${as_alice[@]}" "$@"; }
# wait_window <name pattern> <seconds>: the id of a visible window of that name.
wait_window() {
  local w
  for _ in $(seq 1 $(( $2 * 2 ))); do
    w=$(as_user xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.5
  done
  return 1
}
shot() {
  as_user xwd -root -silent >"$out/$1.xwd" && convert "xwd:$out/$1.xwd" "$out/$1.png" && rm -f "$out/$1.xwd"
  echo "screenshot $out/$1.png"
}
# The command of the menu entry, with the user's environment and nothing else.
user_unit qv-client quilvane-chatroom
login=$(wait_window '用户登录' 90) || { shot no-login; unit_log qv-client; fail "no login dialog"; }
as_user xdotool windowactivate --sync "$login" >/dev/null 2>&1 || as_user xdotool windowfocus --sync "$login"
sleep 1
as_user xdotool type --delay 60 10002
as_user xdotool key Tab
as_user xdotool type --delay 60 demo10002
as_user xdotool key Return
hall=$(wait_window '大厅' 90) || { shot no-hall; unit_log qv-client; fail "not signed in"; }
echo "signed in: window $hall '$(as_user xdotool getwindowname "$hall")'"
sleep 4 # the hall page renders
shot hall

step "enter a room: a click on the hall page"
# 进入房间 of 欢乐大厅 (1001), the first room of the hall page; no window manager, the hall sits at 0,0.
as_user xdotool mousemove --window "$hall" 319 317 click 1
room=$(wait_window '1001房间' 60) || { shot no-room; unit_log qv-client; fail "room 1001 was not entered by the click"; }
echo "entered: window $room '$(as_user xdotool getwindowname "$room")'"
sleep 6 # painted, also on a busy machine
shot room-1001

step "a room: link from outside: xdg-open"
room_port=$(inside sh -c "sed -n '/^\\[Room\\]/,/^\\[/s/^Port=//p' /etc/quilvane/platform.ini" | head -1)
inside timeout 60 "${as_alice[@]}" xdg-open "room:1002,0,$room_port,0" >"$out/xdg-open.log" 2>&1 \
  || { cat "$out/xdg-open.log"; fail "xdg-open room:"; }
room=$(wait_window '1002房间' 60) || { shot no-room; unit_log qv-client; fail "room 1002 was not entered from the link"; }
echo "entered: window $room '$(as_user xdotool getwindowname "$room")'"
sleep 6
shot room-1002
data=/home/alice/.local/share/Quilvane
inside test -f "$data/Users/10002/Config.dat" || fail "10002's settings are not in alice's data folder"
inside grep -q userid=10002 "$data/lastlogin.dat" || fail "alice's lastlogin.dat"
[ "$(inside stat -c %U "$data/lastlogin.dat")" = alice ] || fail "alice's files belong to someone else"

# ---- the media server and the relay under the service's hardening -------------------------------------------
step "media: Janus and coturn under the service"
# An address besides loopback (a veth pair inside the machine's own network) for the media server, and the
# relay turned on: the operator's changes to /etc/quilvane/platform.ini.
inside ip link add qv-media type veth peer name qv-peer
inside ip addr add 10.77.0.1/24 dev qv-media
inside ip link set qv-media up
inside ip link set qv-peer up
# ini_set <file> <section> <key> <value>: sets the first key of the section.
ini_set() {
  awk -v s="[$2]" -v k="$3" -v v="$4" '
    /^\[/ { if (inside && !done) { print k "=" v; done = 1 } inside = ($0 == s) }
    inside && !done && index($0, k "=") == 1 { print k "=" v; done = 1; next }
    { print }
    END { if (!done) { if (!inside) print s; print k "=" v } }' "$1" >"$1.new" && cat "$1.new" >"$1" && rm "$1.new"
}
ini="$machine/etc/quilvane/platform.ini"
ini_set "$ini" Media Address 10.77.0.1
ini_set "$ini" Turn Enabled 1
inside systemctl restart quilvane-platform
for _ in $(seq 1 60); do
  inside pgrep -u quilvane -x janus >/dev/null && inside pgrep -u quilvane -x turnserver >/dev/null && break
  sleep 0.5
done
inside systemctl status quilvane-platform --no-pager -n 0 | sed -n '/CGroup/,$p'
inside journalctl -u quilvane-platform --no-pager -o cat -n 200 | grep -iE 'media server|turn|relay' | tail -4
inside pgrep -u quilvane -x janus >/dev/null || { inside journalctl -u quilvane-platform --no-pager -n 30; fail "the media server does not run under the service"; }
inside pgrep -u quilvane -x turnserver >/dev/null || { inside journalctl -u quilvane-platform --no-pager -n 30; fail "the relay does not run under the service"; }
sleep 3
inside pgrep -u quilvane -x janus >/dev/null || { inside journalctl -u quilvane-platform --no-pager -n 30; fail "the media server died under the service"; }
# The relay answers a STUN binding request; the media server's log holds no error.
inside turnutils_stunclient -p 3478 10.77.0.1 >"$out/stun.log" 2>&1 || true
grep -m1 -i 'reflexive addr' "$out/stun.log" || { cat "$out/stun.log"; fail "the relay does not answer STUN"; }
inside cat /var/lib/quilvane-platform/janus/janus.log >"$out/janus.log" 2>/dev/null || true
if grep -E '\[ERR\]|error' "$out/janus.log"; then fail "the media server logged errors"; fi

# ---- upgrade, reinstall --------------------------------------------------------------------------------------
ca_sum() { inside sha256sum /etc/quilvane/platform-ca.pem | cut -d' ' -f1; }
ca_before=$(ca_sum)
step "upgrade to $version+check1"
inside "${apt_install[@]}" "/root/debs/quilvane-platform_${version}+check1_amd64.deb" \
  "/root/debs/quilvane-client_${version}+check1_amd64.deb" >"$out/upgrade.log" 2>&1 \
  || { tail -30 "$out/upgrade.log"; fail "apt install (upgrade)"; }
grep -E "^(Unpacking quilvane|Setting up quilvane|W:|E:)|quilvane-platform:" "$out/upgrade.log" || true
[ "$(inside dpkg-query -W -f '${Version}' quilvane-platform)" = "$version+check1" ] || fail "quilvane-platform was not upgraded"
check_service
grep -qx 'Address=10.77.0.1' "$ini" || fail "the upgrade lost the operator's platform.ini"
[ "$(ca_sum)" = "$ca_before" ] || fail "the upgrade replaced the platform's authority"
inside pgrep -u quilvane -x janus >/dev/null || fail "no media server after the upgrade"

step "apt install --reinstall"
inside apt-get install -y -q --reinstall -o Dpkg::Use-Pty=0 "/root/debs/quilvane-platform_${version}+check1_amd64.deb" \
  "/root/debs/quilvane-client_${version}+check1_amd64.deb" >"$out/reinstall.log" 2>&1 \
  || { tail -30 "$out/reinstall.log"; fail "apt install --reinstall"; }
check_service
[ "$(ca_sum)" = "$ca_before" ] || fail "the reinstall replaced the platform's authority"

step "reboot: the service starts with the machine"
# The veth pair does not outlive the machine: the media settings go back to the installed ones.
ini_set "$ini" Media Address auto
ini_set "$ini" Turn Enabled 0
poweroff
boot
check_service
inside journalctl -u quilvane-platform -b --no-pager -o cat | grep -m1 'login service listening'

# ---- remove, purge, install again ---------------------------------------------------------------------------
step "apt remove"
inside apt-get remove -y -q -o Dpkg::Use-Pty=0 quilvane-client quilvane-platform >"$out/remove.log" 2>&1 \
  || { tail -30 "$out/remove.log"; fail "apt remove"; }
state=$(inside systemctl is-active quilvane-platform || true)
echo "after remove: quilvane-platform is $state"
[ "$state" != active ] || fail "the service still runs after apt remove"
inside pgrep -u quilvane >/dev/null && fail "processes of quilvane are left: $(inside pgrep -a -u quilvane)"
inside test -e /usr/bin/quilvane-platform && fail "/usr/bin/quilvane-platform is left"
inside test -e /usr/lib/quilvane && fail "/usr/lib/quilvane is left"
inside test -f /var/lib/quilvane-platform/platform.sqlite || fail "remove took the store (only purge does)"
inside test -f /etc/quilvane/platform.ini || fail "remove took the configuration (only purge does)"

step "apt purge"
inside apt-get purge -y -q -o Dpkg::Use-Pty=0 quilvane-client quilvane-platform >"$out/purge.log" 2>&1 \
  || { tail -30 "$out/purge.log"; fail "apt purge"; }
inside test -e /var/lib/quilvane-platform && fail "purge left /var/lib/quilvane-platform"
inside test -e /etc/quilvane && fail "purge left /etc/quilvane: $(inside ls -A /etc/quilvane)"
left=$(inside sh -c 'ls -d /etc/systemd/system/quilvane-platform.service /etc/systemd/system/*/quilvane-platform.service /var/lib/systemd/deb-systemd-helper-*/quilvane-platform.service /var/lib/systemd/deb-systemd-helper-*/*/quilvane-platform.service 2>/dev/null' || true)
[ -z "$left" ] || fail "purge left $left"
[ -z "$(inside dpkg-query -W -f '${db:Status-Abbrev}' quilvane-platform quilvane-client 2>/dev/null)" ] \
  || fail "dpkg still knows the packages: $(inside dpkg-query -W quilvane-platform quilvane-client 2>&1)"
inside test -f "$data/Users/10002/Config.dat" || fail "purge took alice's own files"

step "apt install again after the purge"
inside "${apt_install[@]}" "/root/debs/quilvane-platform_${version}_amd64.deb" "/root/debs/quilvane-client_${version}_amd64.deb" \
  >"$out/install-again.log" 2>&1 || { tail -30 "$out/install-again.log"; fail "apt install after purge"; }
check_service
[ "$(ca_sum)" != "$ca_before" ] || fail "the new store kept the purged authority"
echo "PASS"

# ---- hold
if [ -n "${QV_CHECK_HOLD:-}" ]; then echo "holding: nsenter -t $leader -a"; sleep infinity; fi
