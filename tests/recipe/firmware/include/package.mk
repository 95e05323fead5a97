# Stand-in for package.mk: `make compile` prepares, configures, builds and
# (with PKG_INSTALL) installs the package's build; `make install` then runs
# each package's install step into $(PACKAGE_DIR)/<package>.
PKG_BUILD_DIR ?= $(BUILD_DIR)/$(PKG_NAME)-$(PKG_VERSION)
PKG_INSTALL_DIR ?= $(PKG_BUILD_DIR)/ipkg-install

define Build/Prepare
	$(INSTALL_DIR) $(PKG_BUILD_DIR)
endef
Build/Configure :=
Build/Compile :=
define Build/Install
	$(MAKE) -C $(PKG_BUILD_DIR) DESTDIR=$(PKG_INSTALL_DIR) install
endef

.PHONY: compile install
compile:
	$(Build/Prepare)
	$(Build/Configure)
	$(Build/Compile)
	$(if $(PKG_INSTALL),$(Build/Install))

define BuildPackage
install: package-$(1)
.PHONY: package-$(1)
package-$(1): compile
	rm -rf $(PACKAGE_DIR)/$(1)
	$(INSTALL_DIR) $(PACKAGE_DIR)/$(1)
	$$(call Package/$(1)/install,$(PACKAGE_DIR)/$(1))
endef
