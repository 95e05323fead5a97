# tcf_catalogs(<name> <po_dir> [DESTINATION <dir>])
#
# Compiles every PO file of <po_dir> (relative to the current source
# directory), named <lang>.po or <anything>.<lang>.po, into the catalog
# archive <name>.<lang>.tcf, builds them with the default target, and installs
# them into <dir> (default TCF_CATALOG_DIR, the router's directory that web
# interface scripts load their catalogs from, whatever the install prefix).
# The compiler is the mktcf installed next to this file (<prefix>/bin), else
# the one in PATH; set TCF_MKTCF to name another.
include_guard(GLOBAL)
# The directory is named once, in the Make helper installed beside this file.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/tcf-catalogs.mk tcf_catalog_dir
     REGEX "^TCF_CATALOG_DIR \\?= ")
string(REGEX REPLACE "^TCF_CATALOG_DIR \\?= " "" tcf_catalog_dir "${tcf_catalog_dir}")
set(TCF_CATALOG_DIR ${tcf_catalog_dir} CACHE PATH
    "Directory of the router that tcf_catalogs installs archives into by default")
find_program(TCF_MKTCF mktcf HINTS ${CMAKE_CURRENT_LIST_DIR}/../../bin NO_CMAKE_FIND_ROOT_PATH)

function(tcf_catalogs name po_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DESTINATION" "")
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION ${TCF_CATALOG_DIR})
  endif()
  if(NOT TCF_MKTCF)
    message(FATAL_ERROR "tcf_catalogs: mktcf not found; set TCF_MKTCF")
  endif()
  get_filename_component(po_dir ${po_dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB po_files CONFIGURE_DEPENDS ${po_dir}/*.po)
  if(NOT po_files)
    message(FATAL_ERROR "tcf_catalogs: no PO files in ${po_dir}")
  endif()
  set(archives "")
  foreach(po IN LISTS po_files)
    get_filename_component(lang ${po} NAME_WLE)
    string(REGEX REPLACE "^.*\\." "" lang "${lang}")
    set(archive ${CMAKE_CURRENT_BINARY_DIR}/${name}.${lang}.tcf)
    add_custom_command(OUTPUT ${archive} COMMAND ${TCF_MKTCF} -o ${archive} ${po} DEPENDS ${po}
                       COMMENT "Compiling the ${lang} catalog of ${name}" VERBATIM)
    list(APPEND archives ${archive})
  endforeach()
  add_custom_target(${name}-catalogs ALL DEPENDS ${archives})
  install(FILES ${archives} DESTINATION ${arg_DESTINATION})
endfunction()
