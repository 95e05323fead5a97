# cmake -DMKTCF=<command> -DSOURCE=<dir> -DOUT=<dir> -P compile_catalogs.cmake
# Compiles every NAME.LANG.po of SOURCE into OUT/NAME.LANG.tcf with the built
# mktcf (MKTCF is a list: the emulator first in a cross build). OUT is made
# afresh, so it holds exactly the catalogs of SOURCE.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB sources ${SOURCE}/*.po)
foreach(po IN LISTS sources)
  get_filename_component(name ${po} NAME_WLE)
  execute_process(COMMAND ${MKTCF} -o ${OUT}/${name}.tcf ${po} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mktcf failed on ${po}")
  endif()
endforeach()
