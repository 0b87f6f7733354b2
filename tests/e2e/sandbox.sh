#!/usr/bin/env bash
# Runs a command in a private network and mount namespace that looks like the
# internet to the app: the product and sign-in hosts resolve to loopback, and
# a test CA made here is the only certificate authority the system trusts.
# Usage: sandbox.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${QUORVI_IN_SANDBOX:-}" ]; then
  user_namespace=()
  [ "$(id -u)" -eq 0 ] || user_namespace=(--user --map-root-user)
  exec env QUORVI_IN_SANDBOX=1 unshare "${user_namespace[@]}" --net --mount --propagation private "$0" "$@"
fi

ip link set lo up
# With 127.0.0.1 alone, resolvers that ask only for configured address
# families find no address even for names in the hosts file.
ip addr add 127.0.0.2/8 dev lo

work=$(mktemp -d /tmp/quorvi-sandbox.XXXXXX)
trap 'rm -rf "$work"' EXIT

hosts=(quorvi.app www.quorvi.app accounts.google.com www.google.com oauth2.googleapis.com
       project.supabase.co example.com evil.com)
{
  echo "127.0.0.1 localhost"
  for host in "${hosts[@]}"; do echo "127.0.0.1 $host"; done
} > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# A test CA and one server certificate for every stand-in host.
san="DNS:localhost,IP:127.0.0.1"
for host in "${hosts[@]}"; do san="$san,DNS:$host"; done
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvi test CA" \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=quorvi.app" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/ext.cnf" -out "$work/server.crt" 2>/dev/null
mount --bind "$work/ca.crt" /etc/ssl/certs/ca-certificates.crt

export QUORVI_TEST_CA="$work/ca.crt" QUORVI_TEST_CERT="$work/server.crt" QUORVI_TEST_KEY="$work/server.key"
"$@"
