# Install layout of the router image:
#   sbin/psectl                     the PoE controller tool
#   lib/ucode/syslang.so            the interpreter module, where the interpreter looks for modules
#   bin/mktcf                       the catalog compiler (a build-host tool)
#   bin/mkpot, bin/mkpot-filter     the message extraction (build-host tools)
#   share/tcf/tcf-catalogs.{cmake,mk}  catalog compilation for other packages' builds
#   sbin/poed                       the owner of the PoE controller: the bus object `poe`
#   /etc/init.d/poed                its service (outside the prefix)
#   share/rpcd/acl.d/poe.json       the object's access group for rpcd's sessions
# ROUTER_INSTALLED_FILES lists the paths relative to the prefix and
# ROUTER_INSTALLED_ROOT_FILES those relative to the root, for the install test.
set(ROUTER_UCODE_MODULE_DIR lib/ucode CACHE STRING
    "Directory, relative to the prefix, that the script interpreter loads native modules from")
set(ROUTER_INSTALLED_FILES "")
set(ROUTER_INSTALLED_ROOT_FILES "")

if(TARGET psectl)
  install(TARGETS psectl RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_SBINDIR}/psectl)
endif()
if(TARGET poed)
  install(TARGETS poed RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/poed/poed.init DESTINATION /etc/init.d RENAME poed)
  install(FILES ${PROJECT_SOURCE_DIR}/poed/acl.json DESTINATION ${CMAKE_INSTALL_DATADIR}/rpcd/acl.d
          RENAME poe.json)
  list(APPEND ROUTER_INSTALLED_FILES ${CMAKE_INSTALL_SBINDIR}/poed ${CMAKE_INSTALL_DATADIR}/rpcd/acl.d/poe.json)
  list(APPEND ROUTER_INSTALLED_ROOT_FILES etc/init.d/poed)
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
