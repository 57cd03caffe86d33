# One static library per subsystem folder, its sources found by globbing, so new
# files need no CMake edits.
function(qm_subsystem_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(_srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB _s CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c")
    list(APPEND _srcs ${_s})
  endforeach()
  if(NOT _srcs)
    set(_empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${_empty}" "// ${name}: no sources yet\n")
    list(APPEND _srcs "${_empty}")
  endif()
  add_library(${name} STATIC ${_srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp in it, and
# tests/own_profile.cpp, which gives each test process a profile folder of its own.
# Tests are discovered when CTest runs, so GUI tests list under Xvfb too.
function(qm_test_folder name)
  cmake_parse_arguments(A "GUI" "" "LIBS;MAIN" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs} ${A_MAIN} "${PROJECT_SOURCE_DIR}/tests/own_profile.cpp")
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  if(A_MAIN)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QM_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  if(A_GUI)
    set(_labels gui)
  else()
    set(_labels headless)
  endif()
  # TIMEOUT is each test's time limit (a ctest --timeout does not override it).
  # Every ctest call first lists the programs whose list is out of date (all of
  # them after a configure), and a listing that fails stops the call: a listing's
  # limit is one a loaded machine does not reach.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${_labels}" TIMEOUT 300)
endfunction()
