# Stand-in for cmake.mk: configure, build and install with CMake, for the
# target (CMAKE_OPTIONS, installed with DESTDIR) and for the build host
# (CMAKE_HOST_OPTIONS, installed into $(HOST_BUILD_PREFIX)). The stand-in
# builds the target part with the host's compiler, finding the libraries and
# headers of other packages in $(STAGING_DIR)/usr.
define Build/Configure
	cmake -S $(PKG_BUILD_DIR) -B $(PKG_BUILD_DIR)/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_PREFIX_PATH=$(STAGING_DIR)/usr $(CMAKE_OPTIONS)
endef
define Build/Compile
	cmake --build $(PKG_BUILD_DIR)/build
endef
define Build/Install
	DESTDIR=$(PKG_INSTALL_DIR) cmake --install $(PKG_BUILD_DIR)/build
endef

define Host/Configure
	cmake -S $(HOST_BUILD_DIR) -B $(HOST_BUILD_DIR)/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_INSTALL_PREFIX=$(HOST_BUILD_PREFIX) $(CMAKE_HOST_OPTIONS)
endef
define Host/Compile
	cmake --build $(HOST_BUILD_DIR)/build
endef
define Host/Install
	cmake --install $(HOST_BUILD_DIR)/build
endef
