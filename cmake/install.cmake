# Install layout of the router image:
#   sbin/psectl                     the PoE controller tool
#   lib/ucode/syslang.so            the interpreter module, where the interpreter looks for modules
#   bin/mktcf                       the catalog compiler (a build-host tool)
#   bin/mkpot, bin/mkpot-filter     the message extraction (build-host tools)
#   share/tcf/tcf-catalogs.{cmake,mk}  catalog compilation for other packages' builds
#   /etc/init.d/psectl              the service applying the PoE modes (outside the prefix)
#   share/rpcd/ucode/poe.uc         the bus object `poe` over psectl, loaded by rpcd
#   share/rpcd/acl.d/poe.json       its access group for rpcd's sessions
# ROUTER_INSTALLED_FILES lists the paths relative to the prefix and
# ROUTER_INSTALLED_ROOT_FILES those relative to the root, for the install test.
set(ROUTER_UCODE_MODULE_DIR lib/ucode CACHE STRING
    "Directory, relative to the prefix, that the script interpreter loads native modules from")
set(ROUTER_INSTALLED_FILES "")
set(ROUTER_INSTALLED_ROOT_FILES "")

if(TARGET psectl)
  install(TARGETS psectl RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_SBINDIR}/psectl)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/psectl/psectl.init DESTINATION /etc/init.d RENAME psectl)
  list(APPEND ROUTER_INSTALLED_ROOT_FILES etc/init.d/psectl)
  install(FILES ${PROJECT_SOURCE_DIR}/bus/poe.uc DESTINATION ${CMAKE_INSTALL_DATADIR}/rpcd/ucode)
  install(FILES ${PROJECT_SOURCE_DIR}/bus/poe.json DESTINATION ${CMAKE_INSTALL_DATADIR}/rpcd/acl.d)
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_DATADIR}/rpcd/ucode/poe.uc
       ${CMAKE_INSTALL_DATADIR}/rpcd/acl.d/poe.json)
endif()
if(TARGET syslang)
  install(TARGETS syslang LIBRARY DESTINATION ${ROUTER_UCODE_MODULE_DIR})
  list(APPEND ROUTER_INSTALLED_FILES ${ROUTER_UCODE_MODULE_DIR}/syslang.so)
endif()
if(TARGET mktcf)
  install(TARGETS mktcf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_BINDIR}/mktcf)
endif()
if(TARGET mkpot-filter)
  install(TARGETS mkpot-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/mkpot/mkpot DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/mktcf/tcf-catalogs.cmake ${PROJECT_SOURCE_DIR}/tools/mktcf/tcf-catalogs.mk
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tcf)
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_BINDIR}/mkpot-filter ${CMAKE_INSTALL_BINDIR}/mkpot
       ${CMAKE_INSTALL_DATADIR}/tcf/tcf-catalogs.cmake ${CMAKE_INSTALL_DATADIR}/tcf/tcf-catalogs.mk)
endif()
