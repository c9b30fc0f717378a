# Sourced by build.sh, sanitize.sh and fuzz.sh (with `here` set to the tree): ccache shares objects between
# clones of the tree in different folders (CI builds a fresh clone), and Ninja is used when present.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
