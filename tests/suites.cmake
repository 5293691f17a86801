# Run by ctest as it starts (a TEST_INCLUDE_FILES script): lists the test
# binary's GoogleTest suites and adds one ctest test per suite, which runs
# the suite's cases in one process. Cases of a suite share what the suite
# sets up once (the recogniser's model, for one), so a model loads once per
# suite rather than once per case. A failing case is named in the test's
# output by GoogleTest. The suites that measure real time share nothing of
# the kind (each case starts its own server and program), and each of their
# cases keeps a fresh process of its own: one test per case.
#
# Set by the including file:
#   PX_TESTS          the test binary
#   PX_TIMED_SUITES   regular expression of the suites that measure real time:
#                     they run alone (RUN_SERIAL) and carry the label "timed"
#   PX_CASE_TIMEOUT   seconds allowed per case; a suite gets that per case

if(NOT EXISTS "${PX_TESTS}")
  add_test(px_tests_not_built "${PX_TESTS}")
  return()
endif()
execute_process(COMMAND "${PX_TESTS}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listing_status TIMEOUT 60)
if(NOT listing_status EQUAL 0)
  # A test that fails the same way, so that the failure is seen, not skipped.
  add_test(px_tests_list "${PX_TESTS}" --gtest_list_tests)
  message(WARNING "${PX_TESTS} --gtest_list_tests failed (${listing_status}): ${listing_errors}")
  return()
endif()

# Suite lines end in a dot and start in the first column; case lines are
# indented. Semicolons cannot occur in either, so the listing splits into
# lines safely once they are escaped.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(suite IN LISTS suites)
  if(suite MATCHES "${PX_TIMED_SUITES}")
    foreach(case IN LISTS cases_${suite})
      add_test("${suite}.${case}" "${PX_TESTS}" "--gtest_filter=${suite}.${case}")
      set_tests_properties("${suite}.${case}" PROPERTIES
        TIMEOUT ${PX_CASE_TIMEOUT} RUN_SERIAL TRUE LABELS timed)
      if(case MATCHES "^DISABLED_")
        set_tests_properties("${suite}.${case}" PROPERTIES DISABLED TRUE)
      endif()
    endforeach()
  else()
    list(LENGTH cases_${suite} count)
    math(EXPR timeout "${PX_CASE_TIMEOUT} * ${count}")
    add_test("${suite}" "${PX_TESTS}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES TIMEOUT ${timeout})
  endif()
endforeach()
