# Catalog compilation for firmware package recipes. A package that depends on
# the host tools (PKG_BUILD_DEPENDS:=psectl-syslang/host) includes this file
#   -include $(STAGING_DIR_HOSTPKG)/share/tcf/tcf-catalogs.mk
# and compiles its PO files in its install step with one line:
#   $(call TcfCatalogs,<name>,<po_dir>,<catalog_dir>)
# Each PO file of <po_dir>, named <lang>.po or <anything>.<lang>.po, becomes
# <catalog_dir>/<name>.<lang>.tcf. Web interfaces use
# $(1)$(TCF_CATALOG_DIR) as <catalog_dir>.
#
# TCF_CATALOG_DIR is the router's directory of catalogs for web interfaces:
# the one place that names it (tcf-catalogs.cmake reads it from here).

# The tools sit in bin/ of the prefix this file was installed under.
TCF_TOOLS_PREFIX := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/../..)
MKTCF ?= $(TCF_TOOLS_PREFIX)/bin/mktcf
MKPOT ?= $(TCF_TOOLS_PREFIX)/bin/mkpot
TCF_CATALOG_DIR ?= /usr/share/syslang/i18n

# The language of a PO file: the last dot-separated part of its name before .po.
TcfLanguage = $(lastword $(subst ., ,$(basename $(notdir $(1)))))

define TcfCatalogs
	$(if $(wildcard $(2)/*.po),,echo "TcfCatalogs: no PO files in $(2)" >&2 && false)
	$(INSTALL_DIR) $(3)
	$(foreach po,$(sort $(wildcard $(2)/*.po)),$(MKTCF) -o $(3)/$(1).$(call TcfLanguage,$(po)).tcf $(po) && ) true
endef
