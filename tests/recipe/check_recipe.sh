#!/bin/sh
# Runs the firmware package recipe and the sample package's recipe through
# the stand-ins of the firmware build system in firmware/ (TOPDIR), in a
# fresh work directory:
#   tools     psectl-syslang's host part installs the catalog tools into the
#             host staging directory, and the installed mkpot extracts the
#             sample page's messages as its committed template has them; the
#             sample package then compiles its PO files with the host-built
#             mktcf through the Make macro, and, built with CMake, through
#             tcf_catalogs; both give the archives that the reference mktcf
#             (this build's) makes, and both install the page's handler,
#             templates, style, script, web server set-up and ACL file;
#   packages  the target part builds and splits psectl, poed and syslang, against
#             the router libraries of this build (STAGING_PREFIX) standing in
#             for the staging directory's usr/.
# Usage: check_recipe.sh tools|packages SOURCE_DIR WORK_DIR REFERENCE_MKTCF STAGING_PREFIX
set -eu
part=$1 src=$2 work=$3 reference=$4 staging=$5
host=$work/staging_dir/hostpkg

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
recipe() {
  dir=$1
  shift
  make --no-print-directory -C "$dir" TOPDIR="$src/tests/recipe/firmware" WORK_DIR="$work" "$@"
}
# The archive made from PO_FILE must equal what the reference mktcf makes.
same_archive() {
  "$reference" -o "$work/reference.tcf" "$2"
  cmp "$1" "$work/reference.tcf" || fail "$1 differs from the reference archive of $2"
}

case $part in
  tools)
    rm -rf "$work"
    recipe "$src/packaging/psectl-syslang" host-compile
    for file in bin/mktcf bin/mkpot bin/mkpot-filter share/tcf/tcf-catalogs.mk share/tcf/tcf-catalogs.cmake; do
      [ -f "$host/$file" ] || fail "the host part did not install $file"
    done
    # The installed mkpot extracts the sample's messages as its committed template has them.
    "$host/bin/mkpot" -k _ -n N_ -c Translators: -p webui-sample -C "$src/samples/webui" \
      -o "$work/webui.pot" www
    grep -v '^"POT-Creation-Date: ' "$work/webui.pot" >"$work/webui.pot.cmp"
    grep -v '^"POT-Creation-Date: ' "$src/samples/webui/po/webui-sample.pot" |
      cmp -s - "$work/webui.pot.cmp" ||
      fail "the installed mkpot gives another template than samples/webui/po/webui-sample.pot"

    recipe "$src/samples/webui" install
    cmake -S "$src/samples/webui" -B "$work/cmake-sample" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_MODULE_PATH="$host/share/tcf"
    cmake --build "$work/cmake-sample"
    DESTDIR="$work/cmake-stage" cmake --install "$work/cmake-sample"
    grep -q "^TCF_MKTCF:FILEPATH=$host/bin/mktcf\$" "$work/cmake-sample/CMakeCache.txt" ||
      fail "tcf_catalogs did not take the host-built mktcf"
    for lang in de pl en; do
      po=$src/samples/webui/po/$lang.po
      same_archive "$work/packages/webui-sample/usr/share/syslang/i18n/webui-sample.$lang.tcf" "$po"
      same_archive "$work/cmake-stage/usr/share/syslang/i18n/webui-sample.$lang.tcf" "$po"
    done
    for stage in "$work/packages/webui-sample" "$work/cmake-stage"; do
      # The handler loads its catalogs from where they were installed.
      catalogs=$(sed -n "s/^const CATALOG_DIR = '\([^']*\)'.*/\1/p" "$stage/usr/share/webui-sample/handler.uc")
      [ -f "$stage$catalogs/webui-sample.de.tcf" ] ||
        fail "the sample's handler in $stage loads its catalogs from '$catalogs', where they are not"
      for file in usr/share/webui-sample/handler.uc usr/share/webui-sample/catalogs.uc \
        usr/share/webui-sample/language.uc \
        usr/share/webui-sample/view/page.ut www/webui-sample/poe.js www/webui-sample/poe.css \
        usr/share/rpcd/acl.d/webui-sample.json; do
        [ -f "$stage/$file" ] || fail "the sample's $file is missing in $stage"
      done
      [ -x "$stage/etc/uci-defaults/90-webui-sample" ] ||
        fail "the sample's web server set-up is missing in $stage"
    done
    ;;
  packages)
    rm -rf "$work"
    mkdir -p "$work/staging_dir/target"
    ln -s "$staging" "$work/staging_dir/target/usr"
    recipe "$src/packaging/psectl-syslang" install
    [ -x "$work/packages/psectl/usr/sbin/psectl" ] || fail "package psectl lacks /usr/sbin/psectl"
    [ -f "$work/packages/syslang/usr/lib/ucode/syslang.so" ] || fail "package syslang lacks its module"
    [ -x "$work/packages/poed/usr/sbin/poed" ] || fail "package poed lacks /usr/sbin/poed"
    cmp "$work/packages/poed/etc/init.d/poed" "$src/poed/poed.init" || fail "package poed lacks its service"
    cmp "$work/packages/poed/usr/share/rpcd/acl.d/poe.json" "$src/poed/acl.json" ||
      fail "package poed lacks its ACL file"
    ;;
  *) fail "unknown part $part" ;;
esac
echo "recipe check $part: ok"
