# Stand-in for host-build.mk: `make host-compile` prepares, configures,
# builds and installs the build-host part into $(HOST_BUILD_PREFIX).
HOST_BUILD_DIR ?= $(BUILD_DIR_HOST)/$(PKG_NAME)-$(PKG_VERSION)
HOST_BUILD_PREFIX ?= $(STAGING_DIR_HOSTPKG)

define Host/Prepare
	$(INSTALL_DIR) $(HOST_BUILD_DIR)
endef

define HostBuild
.PHONY: host-compile
host-compile:
	$$(Host/Prepare)
	$$(Host/Configure)
	$$(Host/Compile)
	$$(Host/Install)
endef
