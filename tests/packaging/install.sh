#!/bin/sh
# Installs the build with `cmake --install --strip` into a scratch folder and checks that every
# program, its manual page and completion, the desktop files and the licence are in their
# places, and that the programs are stripped.
# Usage: install.sh CMAKE BUILD_DIR BINDIR MANDIR DATADIR DOCDIR COMPLETIONSDIR PROGRAM...
#   the directories as GNUInstallDirs gives them (relative to the prefix, or absolute);
#   PROGRAM: the names of the programs that this build makes.
set -u
cmake=$1 build=$2 bindir=$3 mandir=$4 datadir=$5 docdir=$6 completionsdir=$7
shift 7

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# DESTDIR keeps even an absolute destination inside the scratch folder.
if ! DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /usr --strip >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install --strip failed"
  exit 1
fi
under() {
  case $1 in
    /*) echo "$scratch/root$1" ;;
    *) echo "$scratch/root/usr/$1" ;;
  esac
}

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
present() {
  [ -f "$1" ] || fail "${1#"$scratch/root"} is not installed"
}

present "$(under "$docdir")/LICENSE"
for program in "$@"; do
  binary="$(under "$bindir")/$program"
  present "$binary"
  [ -x "$binary" ] || fail "$program is not executable"
  present "$(under "$mandir")/man1/$program.1"
  case $program in
    quillon)
      present "$(under "$datadir")/applications/quillon.desktop"
      present "$(under "$datadir")/icons/hicolor/32x32/apps/quillon.png"
      present "$(under "$datadir")/icons/hicolor/16x16/apps/quillon.png"
      ;;
    *) present "$(under "$completionsdir")/$program" ;;
  esac
  # A stripped program has no symbol table left.
  if command -v readelf >/dev/null 2>&1; then
    readelf -S "$binary" 2>/dev/null | grep -q '\.symtab' && fail "$program is not stripped"
  else
    echo "note: no readelf here, so whether $program is stripped is not checked"
  fi
done

# What was installed, for the log.
find "$scratch/root" -type f | sed "s|^$scratch/root||" | sort >"$scratch/installed"
echo "installed:"
sed 's/^/  /' "$scratch/installed"
[ "$status" = 0 ] && echo "every file is in its place and every program is stripped"
exit "$status"
