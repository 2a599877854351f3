# Shared build rules: one static library per subsystem folder, one test program per test folder,
# one program per benchmark source. Sources are collected by pattern so that a new module needs no
# edit here.

set(DROQ_WARNINGS -Wall -Wextra)

# The engine header supplies types and constants only; nothing links the engine.
find_path(SQLITE3_INCLUDE_DIR sqlite3.h REQUIRED)

function(droq_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no modules yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_include_directories(${name} SYSTEM PUBLIC ${SQLITE3_INCLUDE_DIR})
  target_compile_options(${name} PRIVATE ${DROQ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Test program of one folder of tests/: every *.cpp of the folder, the shared test support, and the
# libraries given.
function(droq_add_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${DROQ_WARNINGS})
  target_link_libraries(test_${name} PRIVATE testsupport ${ARG_LIBS})
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DROQ_SHARED_DIR=${DROQ_SHARED_DIR}"
               TIMEOUT 600)
endfunction()
