# The router's own libraries (libubox, libuci, the ucode interpreter, and on
# the build machine also the bus, rpcd and the web server), built from their
# upstream source archives by scripts/realdeps.sh into
# build/realdeps/<flavor>/prefix at configure time, and reused while the
# archives are unchanged. ROUTER_REALDEPS names the flavor (native, asan,
# aarch64, aarch64-musl); OFF uses whatever the system or the firmware's
# staging directory provides, as a firmware build does.
set(ROUTER_REALDEPS native CACHE STRING
    "Flavor of the router libraries built from ../shared/realdeps, or OFF to use the system's")

if(ROUTER_REALDEPS)
  set(ROUTER_REALDEPS_OUT ${PROJECT_SOURCE_DIR}/build/realdeps/${ROUTER_REALDEPS})
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/realdeps.sh ${ROUTER_REALDEPS} ${ROUTER_REALDEPS_OUT}
                  RESULT_VARIABLE realdeps_status)
  if(realdeps_status EQUAL 3 AND NOT DEFINED ENV{CI})
    # No source archives here (the script said which to fetch): look for the
    # libraries on the system instead.
    message(WARNING "the router libraries are not built from source; using the system's")
  elseif(NOT realdeps_status EQUAL 0)
    message(FATAL_ERROR "the router libraries (${ROUTER_REALDEPS}) could not be built: see above")
  else()
    set(ROUTER_REALDEPS_PREFIX ${ROUTER_REALDEPS_OUT}/prefix)
    list(PREPEND CMAKE_PREFIX_PATH ${ROUTER_REALDEPS_PREFIX})
    list(PREPEND CMAKE_FIND_ROOT_PATH ${ROUTER_REALDEPS_PREFIX})
  endif()
  # Re-run configure when the build script changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/realdeps.sh)
endif()

# The interpreter and its headers, and the configuration library.
find_path(UCODE_INCLUDE_DIR ucode/module.h)
if(ROUTER_REALDEPS_PREFIX)
  find_program(UCODE_PROGRAM ucode PATHS ${ROUTER_REALDEPS_PREFIX}/bin NO_DEFAULT_PATH)
else()
  find_program(UCODE_PROGRAM ucode)
endif()
find_library(UCODE_LIBRARY ucode)
find_path(UCI_INCLUDE_DIR uci.h)
find_library(UCI_LIBRARY uci)
# The bus and its event loop, for the owner of the PoE controller.
find_path(UBUS_INCLUDE_DIR libubus.h)
find_library(UBUS_LIBRARY ubus)
find_library(UBOX_LIBRARY ubox)
find_path(JSONC_INCLUDE_DIR json-c/json.h)
if(NOT JSONC_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
  # A glibc target takes json-c from Debian's package for its architecture,
  # whose headers are those of every architecture.
  find_path(JSONC_INCLUDE_DIR json-c/json.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
