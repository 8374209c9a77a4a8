# Makes the Debian package of the built tree with cpack, checks its control
# fields, unpacks it into a temporary root (no change to this machine's own
# package database) and uses the library only from <root>/usr, as a host on a
# machine with the package installed would (../consumer/check_prefix.cmake).
#
# Expects: QUOR_BUILD_DIR, QUOR_WORK_DIR, QUOR_CPACK, QUOR_VERSION, and what
# check_prefix.cmake expects.
file(REMOVE_RECURSE ${QUOR_WORK_DIR})

function(capture out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${text}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

capture(made ${QUOR_CPACK} --config ${QUOR_BUILD_DIR}/CPackConfig.cmake -B ${QUOR_WORK_DIR}/cpack)
file(GLOB debs ${QUOR_WORK_DIR}/cpack/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, not one:\n${made}")
endif()
capture(arch dpkg --print-architecture)
if(NOT debs MATCHES "/quor_${QUOR_VERSION}-1_${arch}\\.deb$")
  message(FATAL_ERROR "the package is named ${debs}, not quor_${QUOR_VERSION}-1_${arch}.deb")
endif()

# The control fields a package manager and a reader rely on.
foreach(field Package Version Architecture Maintainer Section Depends Description)
  capture(value dpkg-deb --field ${debs} ${field})
  if(value STREQUAL "")
    message(FATAL_ERROR "the package has no ${field} field")
  endif()
  set(control_${field} "${value}")
endforeach()
if(NOT control_Package STREQUAL "quor" OR NOT control_Version STREQUAL "${QUOR_VERSION}-1"
   OR NOT control_Architecture STREQUAL arch)
  message(FATAL_ERROR "the package is ${control_Package} ${control_Version} ${control_Architecture}")
endif()
# The run-time libraries beneath libquor.so come with it.
foreach(needed libcurl libsqlite3 libstdc)
  if(NOT control_Depends MATCHES "(^|, )${needed}")
    message(FATAL_ERROR "the package does not depend on ${needed}: ${control_Depends}")
  endif()
endforeach()

# Everything under /usr, and the tool among it.
capture(listing dpkg-deb --contents ${debs})
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # mode owner size date time path [-> target]
  if(NOT line MATCHES "^[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +([^ ]+)")
    message(FATAL_ERROR "dpkg-deb lists an entry it does not explain: ${line}")
  endif()
  if(NOT CMAKE_MATCH_1 MATCHES "^\\./(usr/.*)?$")
    message(FATAL_ERROR "the package installs ${CMAKE_MATCH_1}, outside /usr")
  endif()
endforeach()

set(root ${QUOR_WORK_DIR}/root)
capture(ignored dpkg-deb --extract ${debs} ${root})
set(prefix ${root}/usr)
if(NOT EXISTS ${prefix}/bin/quor)
  message(FATAL_ERROR "the package has no quor tool")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../consumer/check_prefix.cmake)
