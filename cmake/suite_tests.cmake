# Included by ctest: registers one test per GoogleTest suite of
# ${zan_suites_program}. The suites are listed again only when the program is
# newer than the list kept in ${zan_suites_list}.
if(NOT EXISTS "${zan_suites_program}")
  get_filename_component(name "${zan_suites_program}" NAME)
  add_test("${name}_NOT_BUILT" "${zan_suites_program}")
  set_tests_properties("${name}_NOT_BUILT" PROPERTIES LABELS "${zan_suites_label}")
  return()
endif()

if(NOT EXISTS "${zan_suites_list}" OR "${zan_suites_program}" IS_NEWER_THAN "${zan_suites_list}")
  execute_process(
    COMMAND "${zan_suites_program}" --gtest_list_tests
    WORKING_DIRECTORY "${zan_suites_directory}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zan_suites_program} --gtest_list_tests failed (${status}):\n${listing}")
  endif()
  # A suite line starts in the first column and ends its name with a dot;
  # typed and parameterised suites add a comment after it.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND content
        "add_test([==[${suite}]==] [==[${zan_suites_program}]==] [==[--gtest_filter=${suite}.*]==]"
        " --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${zan_suites_directory}]==]"
        " LABELS [==[${zan_suites_label}]==] ENVIRONMENT [==[${zan_suites_environment}]==])\n")
    endif()
  endforeach()
  file(WRITE "${zan_suites_list}" "${content}")
endif()
include("${zan_suites_list}")
