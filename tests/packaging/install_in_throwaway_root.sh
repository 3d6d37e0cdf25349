#!/bin/sh
# Installs the packages into a throwaway root and checks what installing did:
#   install_in_throwaway_root.sh <folder> <server .deb> <app .deb>
# The root is this machine's own root under a copy-on-write layer in <folder>, in a mount namespace
# of its own (run it under `unshare -m --propagation private`): dpkg runs for real, and nothing it
# writes reaches this machine. There is no systemd inside, so the maintainer scripts take their
# "no systemd" branch; the service is started the way its unit starts it (its user, its command).
# Exit status 77: a throwaway root cannot be made here (not root, no overlay).
set -eu
work=$1 server_deb=$2 app_deb=$3

mount -t tmpfs tmpfs "$work" || exit 77
mkdir "$work/upper" "$work/work" "$work/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$work/root" || exit 77
root=$work/root
{ mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount -t tmpfs tmpfs "$root/run" &&
  mount -t tmpfs tmpfs "$root/tmp"; } || exit 77
cp "$server_deb" "$root/tmp/server.deb"
cp "$app_deb" "$root/tmp/app.deb"
in_root() { chroot "$root" "$@"; }

step() { echo "== $*"; }
fail() { echo "FAILED: $*"; exit 1; }

# Left over from an earlier installation of this machine: start from none.
in_root dpkg --purge peraview-server peraview >/dev/null 2>&1 || true
in_root userdel peraview-server >/dev/null 2>&1 || true

step "dpkg -i"
in_root dpkg -i /tmp/server.deb /tmp/app.deb || fail "dpkg -i"
in_root dpkg -s peraview-server | grep -q "^Status: install ok installed" || fail "peraview-server not installed"
in_root dpkg -s peraview | grep -q "^Status: install ok installed" || fail "peraview not installed"

step "the service's user and data folder"
in_root getent passwd peraview-server >/dev/null || fail "no peraview-server user"
owner=$(in_root stat -c '%U:%G %a' /var/lib/peraview-server)
[ "$owner" = "peraview-server:peraview-server 700" ] || fail "/var/lib/peraview-server is $owner"
[ -f "$root/etc/peraview-server/server.toml" ] || fail "no configuration"

step "the service started as its unit starts it"
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/peraview-server.service")
user=$(sed -n 's/^User=//p' "$root/usr/lib/systemd/system/peraview-server.service")
# A free port instead of the configured one, which another server on this machine may hold.
out=$(in_root timeout --preserve-status -s INT 5 setpriv --reuid="$user" --regid="$user" --init-groups -- $exec_start --listen 127.0.0.1:0 2>&1) ||
  { echo "$out"; fail "the service did not run"; }
echo "$out" | grep -q "listening on wss://127.0.0.1:" || { echo "$out"; fail "the service did not listen"; }
[ -f "$root/var/lib/peraview-server/peraview.db" ] || fail "no database in the data folder"
[ "$(in_root stat -c %U /var/lib/peraview-server/peraview.db)" = "$user" ] || fail "database not the service's"

step "the program finds its libraries"
missing=$(in_root ldd /usr/bin/peraview | grep "not found" || true)
[ -z "$missing" ] || { echo "$missing"; fail "unresolved libraries"; }

step "dpkg --purge"
in_root dpkg --purge peraview-server peraview || fail "dpkg --purge"
for gone in /usr/bin/peraview-server /usr/bin/peraview /etc/peraview-server /var/lib/peraview-server; do
  [ ! -e "$root$gone" ] || fail "$gone left after purge"
done
echo "== done"
