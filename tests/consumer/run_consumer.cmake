# SPDX-License-Identifier: MIT
# Installs the built library into a fresh prefix with `cmake --install` and
# uses it only from there (check_prefix.cmake).
file(REMOVE_RECURSE ${QUOR_WORK_DIR})
set(prefix ${QUOR_WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${QUOR_BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${out}\n${err}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_prefix.cmake)
