# SPDX-License-Identifier: MIT
# The loopback HTTP server as one library, for every program that serves over
# loopback: the tests, the benchmarks and the tool's demo, which is built
# also when the tests are not. Included from each of their folders; the first
# inclusion defines it. Its socket calls come from the platform's own file.
include_guard(GLOBAL)
add_library(quor_http_server STATIC ${CMAKE_CURRENT_LIST_DIR}/http_server.cpp)
if(WIN32)
  target_sources(quor_http_server PRIVATE ${CMAKE_CURRENT_LIST_DIR}/loopback_socket_windows.cpp)
  target_link_libraries(quor_http_server PUBLIC ws2_32)
else()
  target_sources(quor_http_server PRIVATE ${CMAKE_CURRENT_LIST_DIR}/loopback_socket_posix.cpp)
  target_link_libraries(quor_http_server PUBLIC pthread)
endif()
target_include_directories(quor_http_server PUBLIC ${PROJECT_SOURCE_DIR})
quor_own_code(quor_http_server)
