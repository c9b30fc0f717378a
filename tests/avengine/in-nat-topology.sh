#!/bin/sh
# Runs a media test program inside a small internet of network namespaces, so that clients behind NAT and
# firewalls meet the platform as they do on real networks, without touching the machine's own network:
#
#   net     a bridge: the "internet", 203.0.113.0/24
#   pub     public:   the platform at 203.0.113.10                       (topology "public")
#           onetoone: a 1:1 NAT router holding 203.0.113.10, in front of
#   dc      the platform at 10.0.0.10 (a cloud machine's private address) (topology "onetoone")
#   router  a home router at 203.0.113.1 masquerading 192.168.1.0/24
#   home    a client at 192.168.1.10 behind it
#   street  a client at 203.0.113.20, straight on the internet
#
# The program runs in the platform's namespace with QV_MEDIA_TEST_ADDRESS (the platform's own address),
# QV_MEDIA_PUBLIC_ADDRESS (onetoone: the address clients reach it at) and the namespaces' names in
# QV_NS_HOME, QV_NS_STREET and QV_NS_ROUTER (tests start clients there with "ip netns exec" and put
# firewall rules on the router with nft). Needs root; the namespaces are removed at the end.
#
#   in-nat-topology.sh public|onetoone <program> [arguments]
set -eu
topology=$1
shift
case "$topology" in public|onetoone) ;; *) echo "in-nat-topology.sh: topology public or onetoone" >&2; exit 2 ;; esac
if [ "$(id -u)" != 0 ]; then
  echo "in-nat-topology.sh: needs root (ip netns, nft)" >&2
  exit 1
fi
id=qv$$
net=${id}net pub=${id}pub dc=${id}dc router=${id}rt home=${id}home street=${id}st
cleanup() {
  for n in $home $street $router $dc $pub $net; do ip netns del "$n" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM
for n in $net $pub $router $home $street; do ip netns add "$n"; ip -n "$n" link set lo up; done

# Each namespace's link to the bridge: a veth pair, one end on the bridge.
ip -n $net link add br0 type bridge
ip -n $net link set br0 up
attach() { # namespace, interface name, address
  ip link add "$2" netns "$1" type veth peer name "b-$2" netns $net
  ip -n $net link set "b-$2" master br0 up
  ip -n "$1" addr add "$3" dev "$2"
  ip -n "$1" link set "$2" up
}
attach $pub wan0 203.0.113.10/24
attach $router wan1 203.0.113.1/24
attach $street eth0 203.0.113.20/24
ip -n $street route add default via 203.0.113.1

# The home behind its router.
ip link add lan0 netns $router type veth peer name eth0 netns $home
ip -n $router addr add 192.168.1.1/24 dev lan0
ip -n $router link set lan0 up
ip -n $home addr add 192.168.1.10/24 dev eth0
ip -n $home link set eth0 up
ip -n $home route add default via 192.168.1.1
ip netns exec $router sysctl -qw net.ipv4.ip_forward=1
ip netns exec $router nft -f - <<EOF
table ip qvnat {
  chain postrouting { type nat hook postrouting priority srcnat; oifname "wan1" masquerade; }
}
EOF

platform_ns=$pub
address=203.0.113.10
public=
if [ "$topology" = onetoone ]; then
  # The platform's machine has a private address only; the router in front maps the public one to it.
  ip netns add $dc
  ip -n $dc link set lo up
  ip link add lan0 netns $pub type veth peer name eth0 netns $dc
  ip -n $pub addr add 10.0.0.1/24 dev lan0
  ip -n $pub link set lan0 up
  ip -n $dc addr add 10.0.0.10/24 dev eth0
  ip -n $dc link set eth0 up
  ip -n $dc route add default via 10.0.0.1
  ip netns exec $pub sysctl -qw net.ipv4.ip_forward=1
  ip netns exec $pub nft -f - <<EOF
table ip qvnat {
  chain prerouting { type nat hook prerouting priority dstnat; ip daddr 203.0.113.10 dnat to 10.0.0.10; }
  chain postrouting { type nat hook postrouting priority srcnat; ip saddr 10.0.0.10 snat to 203.0.113.10; }
}
EOF
  platform_ns=$dc
  address=10.0.0.10
  public=203.0.113.10
else
  ip -n $pub route add default dev wan0
fi

set +e
ip netns exec $platform_ns env QV_MEDIA_TEST_ADDRESS=$address QV_MEDIA_PUBLIC_ADDRESS=$public \
  QV_NS_HOME=$home QV_NS_STREET=$street QV_NS_ROUTER=$router "$@"
status=$?
exit $status
