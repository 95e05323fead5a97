# Stand-in for the firmware build system's rules.mk, enough for our recipes:
# the directories of one build under WORK_DIR and the install commands.
WORK_DIR ?= $(TOPDIR)/work
INCLUDE_DIR := $(TOPDIR)/include
BUILD_DIR := $(WORK_DIR)/build_dir/target
BUILD_DIR_HOST := $(WORK_DIR)/build_dir/host
STAGING_DIR := $(WORK_DIR)/staging_dir/target
STAGING_DIR_HOSTPKG := $(WORK_DIR)/staging_dir/hostpkg
PACKAGE_DIR := $(WORK_DIR)/packages

INSTALL_DIR := install -d -m0755
INSTALL_BIN := install -m0755
INSTALL_DATA := install -m0644
CP := cp -fpR
