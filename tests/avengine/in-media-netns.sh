#!/bin/sh
# Runs a test program in a network namespace of its own: loopback and a veth pair carrying the test
# addresses 10.77.0.1 and 10.77.0.2, and no other interface, so that media traffic can never reach the
# machine's real network. The media server's candidates lie on 10.77.0.1 (QV_MEDIA_TEST_ADDRESS), the address
# of the interface of the namespace's default route.
exec unshare --net -- sh -c '
  set -e
  ip link set lo up
  ip link add qvm0 type veth peer name qvm1
  ip addr add 10.77.0.1/24 dev qvm0
  ip addr add 10.77.0.2/24 dev qvm1
  ip link set qvm0 up
  ip link set qvm1 up
  # The default route of the namespace goes out of qvm0, so [Media] Address=auto finds 10.77.0.1 there as
  # it finds the address of a real machine.
  ip route add default dev qvm0
  export QV_MEDIA_TEST_ADDRESS=10.77.0.1
  exec "$@"' sh "$@"
