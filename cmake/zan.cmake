# zan_library(<name> DIRS <folders...> DEPS <targets...>)
# One library over every .cpp below the folders; header-only until a .cpp appears.
function(zan_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZAN_LIBRARIES ${name})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zan_tests(<folder> LABEL <label> DEPS <targets...>)
# One GoogleTest executable per folder below tests/ that holds test sources,
# each test case a CTest test carrying the label of its top-level folder.
function(zan_tests dir)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" target "test_${rel}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zan_test_support GTest::gmock GTest::gtest_main)
  # A release tree compiles its test programs at -Og, in little more than half
  # the time of -O3; the libraries under test keep the release flags.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
  set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
  if(ZAN_TEST_PER_SUITE)
    zan_suite_tests(${target} ${ARG_LABEL} "${environment}")
  else()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${environment}")
  endif()
endfunction()

# zan_suite_tests(<target> <label> <environment>)
# One CTest test per GoogleTest suite of the program, listed when ctest runs,
# as GoogleTest's own discovery lists the cases. A sanitized test program
# takes a third of a second to start and exit, much longer than most of its
# cases, so a run of all of them pays more for processes than for tests.
function(zan_suite_tests target label environment)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(zan_suites_program [==[$<TARGET_FILE:${target}>]==])
set(zan_suites_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(zan_suites_label [==[${label}]==])
set(zan_suites_environment [==[${environment}]==])
set(zan_suites_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/suite_tests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
