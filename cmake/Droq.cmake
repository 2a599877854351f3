# Shared build rules: one static library per subsystem folder, one test program per test folder,
# one program per benchmark source. Sources are collected by pattern so that a new module needs no
# edit here.

set(DROQ_WARNINGS -Wall -Wextra)

# The engine header supplies types and constants only; nothing links the engine.
find_path(SQLITE3_INCLUDE_DIR sqlite3.h REQUIRED)

# Ninja's autogen step only reruns when files it already knows change, so a header that a glob newly
# finds would never be moc'ed in an existing build folder. When the source list changes, the step's
# stamp is removed so that it runs again.
function(droq_autogen_follows_sources target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(JOIN "\n" content ${sources})
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen
         ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
  endif()
endfunction()

function(droq_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # Modules are grouped into sub-folders by concern; a module is included by its file name alone, so
  # every folder that holds a header is on the include path.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(include_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.h$")
      get_filename_component(dir ${s} DIRECTORY)
      list(APPEND include_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)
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
  target_include_directories(${name} PUBLIC ${include_dirs} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_include_directories(${name} SYSTEM PUBLIC ${SQLITE3_INCLUDE_DIR})
  target_compile_options(${name} PRIVATE ${DROQ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  droq_autogen_follows_sources(${name} "${sources}")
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
  droq_autogen_follows_sources(test_${name} "${sources}")
  # The shared data folder is not set here: the test support has the configured one built in, and a
  # DROQ_SHARED_DIR of the caller's environment takes its place.
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(DROQ_SANITIZE)
    # Leaks inside third-party libraries the tests load on purpose (listed with their reasons).
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
  # gtest_discover_tests hands a property's list on flattened (an ENVIRONMENT of several variables kept
  # only the first), so the discovered tests get their environment from a script CTest runs after the
  # discovery, when the list of their names is known.
  set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_environment.cmake)
  file(WRITE ${environment_script}
       "if(test_${name}_TESTS)\n"
       "  set_tests_properties(\${test_${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
endfunction()
