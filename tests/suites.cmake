# Run by ctest as it starts (a TEST_INCLUDE_FILES script): lists the test
# binary's GoogleTest suites and adds one ctest test per suite, which runs
# the suite's cases in one process. Cases of a suite share what the suite
# sets up once (the recogniser's model, for one), so a model loads once per
# suite rather than once per case. A failing case is named in the test's
# output by GoogleTest. The suites that measure real time share nothing of
# the kind (each case starts its own server and program), and each of their
# cases keeps a fresh process of its own: one test per case.
#
# Each test carries the labels of its suite's lanes, from tests/lanes.cmake;
# a suite that table does not name, or an entry there that names nothing,
# becomes a failing test of its own (label-less, so the plain and ASan passes
# run it) that says so.
#
# Set by the including file:
#   PX_TESTS          the test binary
#   PX_CMAKE          cmake, to run the failing tests above
#   PX_CASE_TIMEOUT   seconds allowed per case; a suite gets that per case
#   PX_TESTS_SANITIZE the build's sanitizers (empty in the plain build): the
#                     ThreadSanitizer build's tests leave out the cases the
#                     table says that pass need not run
#   PX_TESTS_THREADED_ONLY  ON when the binary was built without the files
#                     that hold single-threaded suites only (the
#                     ThreadSanitizer build): such a suite may be missing

include("${CMAKE_CURRENT_LIST_DIR}/lanes.cmake")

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

# A failing test named `name` whose output is `message`.
function(px_lane_error name message)
  add_test("${name}" "${PX_CMAKE}" -E echo "${message}")
  set_tests_properties("${name}" PROPERTIES WILL_FAIL TRUE)
endfunction()

# A test that runs the cases `filter` picks of one untimed suite in one
# process, `count` cases long, with `labels` and the suite's cost.
function(px_suite_test name filter count labels)
  math(EXPR timeout "${PX_CASE_TIMEOUT} * ${count}")
  add_test("${name}" "${PX_TESTS}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${timeout})
  if(suite IN_LIST PX_SLOW_SUITES)
    # ctest starts the tests of higher cost first.
    set_tests_properties("${name}" PROPERTIES COST 100)
  endif()
  if(labels)
    set_tests_properties("${name}" PROPERTIES LABELS "${labels}")
  endif()
endfunction()

set(tables PX_TIMED_SUITES PX_THREADED_SUITES PX_SINGLE_THREADED_SUITES)
foreach(table IN LISTS tables)
  foreach(suite IN LISTS ${table})
    if(DEFINED table_of_${suite})
      px_lane_error("lanes.${suite}.listed_twice"
        "${suite} is in both ${table_of_${suite}} and ${table} in tests/lanes.cmake")
    endif()
    set(table_of_${suite} ${table})
    if(NOT suite IN_LIST suites AND
       NOT (PX_TESTS_THREADED_ONLY AND table STREQUAL "PX_SINGLE_THREADED_SUITES"))
      px_lane_error("lanes.${suite}.no_such_suite"
        "tests/lanes.cmake names ${suite} in ${table}, but px_tests has no such suite")
    endif()
  endforeach()
endforeach()
set(long_seen "")

# The cases this build's pass leaves out.
set(left_out_here "")
if(PX_TESTS_SANITIZE MATCHES "thread")
  list(APPEND left_out_here ${PX_NOT_UNDER_TSAN_CASES} ${PX_WORDS_CASES})
endif()
set(all_cases "")

foreach(suite IN LISTS suites)
  if(NOT DEFINED table_of_${suite})
    px_lane_error("lanes.${suite}.unlisted"
      "The suite ${suite} is in no lane: add it to tests/lanes.cmake (timed, threaded or single-threaded)")
  elseif(table_of_${suite} STREQUAL "PX_TIMED_SUITES")
    foreach(case IN LISTS cases_${suite})
      set(test "${suite}.${case}")
      list(APPEND all_cases "${test}")
      if(test IN_LIST left_out_here)
        continue()
      endif()
      set(labels timed threaded)
      string(REGEX REPLACE "/.*" "" unparameterised "${case}")
      if("${suite}.${unparameterised}" IN_LIST PX_LONG_CASES)
        list(APPEND labels long)
        list(APPEND long_seen "${suite}.${unparameterised}")
      endif()
      add_test("${test}" "${PX_TESTS}" "--gtest_filter=${test}")
      set_tests_properties("${test}" PROPERTIES
        TIMEOUT ${PX_CASE_TIMEOUT} RUN_SERIAL TRUE LABELS "${labels}")
      if(case MATCHES "^DISABLED_")
        set_tests_properties("${test}" PROPERTIES DISABLED TRUE)
      endif()
    endforeach()
  else()
    # The ThreadSanitizer build leaves out the cases the table says it need
    # not run; a suite left with none is not added there. The plain build
    # gives the engine cases of a suite (its words cases among them) a test
    # of their own, labelled "engine", which the full command's plain pass
    # leaves to the sanitizer passes.
    set(left_out "")
    set(engine "")
    foreach(case IN LISTS cases_${suite})
      set(test "${suite}.${case}")
      list(APPEND all_cases "${test}")
      if(test IN_LIST left_out_here)
        list(APPEND left_out "${test}")
      elseif(NOT PX_TESTS_SANITIZE AND (test IN_LIST PX_WORDS_CASES OR test IN_LIST PX_ENGINE_CASES))
        list(APPEND left_out "${test}")
        list(APPEND engine "${test}")
      endif()
    endforeach()
    list(LENGTH cases_${suite} count)
    list(LENGTH left_out left_out_count)
    set(labels "")
    if(table_of_${suite} STREQUAL "PX_THREADED_SUITES")
      set(labels threaded)
    endif()
    if(left_out_count LESS count)
      set(filter "${suite}.*")
      if(left_out)
        list(JOIN left_out ":" negative)
        set(filter "${filter}-${negative}")
      endif()
      px_suite_test("${suite}" "${filter}" ${count} "${labels}")
    endif()
    if(engine)
      list(JOIN engine ":" positive)
      list(LENGTH engine engine_count)
      list(APPEND labels engine)
      px_suite_test("${suite}.engine" "${positive}" ${engine_count} "${labels}")
    endif()
  endif()
endforeach()

# Each case left out of the ThreadSanitizer pass is a case of a suite that
# the pass runs.
foreach(case IN LISTS PX_NOT_UNDER_TSAN_CASES)
  string(REGEX REPLACE "\\..*" "" suite "${case}")
  if(NOT suite IN_LIST suites AND PX_TESTS_THREADED_ONLY)
    # A single-threaded suite, not in this build: the plain build checks.
  elseif(NOT case IN_LIST all_cases)
    px_lane_error("lanes.${case}.no_such_case"
      "tests/lanes.cmake leaves ${case} out of the ThreadSanitizer pass, but px_tests has no such case")
  elseif(table_of_${suite} STREQUAL "PX_SINGLE_THREADED_SUITES")
    px_lane_error("lanes.${case}.not_threaded"
      "tests/lanes.cmake leaves ${case} out of the ThreadSanitizer pass, which never runs its suite")
  endif()
endforeach()

# Each words or engine case is a case of an untimed suite, named once.
foreach(case IN LISTS PX_WORDS_CASES PX_ENGINE_CASES)
  string(REGEX REPLACE "\\..*" "" suite "${case}")
  if(case IN_LIST PX_WORDS_CASES AND case IN_LIST PX_ENGINE_CASES)
    px_lane_error("lanes.${case}.words_and_engine"
      "tests/lanes.cmake names ${case} as a words case and as an engine case: every words case is one")
  elseif(NOT suite IN_LIST suites AND PX_TESTS_THREADED_ONLY)
    # A single-threaded suite, not in this build: the plain build checks.
  elseif(NOT case IN_LIST all_cases)
    px_lane_error("lanes.${case}.no_such_engine_case"
      "tests/lanes.cmake names ${case} as a words or engine case, but px_tests has no such case")
  elseif(table_of_${suite} STREQUAL "PX_TIMED_SUITES")
    px_lane_error("lanes.${case}.engine_case_timed"
      "tests/lanes.cmake names ${case} as a words or engine case, but its suite is timed, and every pass runs those")
  endif()
endforeach()

foreach(suite IN LISTS PX_SLOW_SUITES)
  if(NOT suite IN_LIST suites AND NOT PX_TESTS_THREADED_ONLY)
    px_lane_error("lanes.${suite}.no_such_slow_suite"
      "tests/lanes.cmake names ${suite} as slow, but px_tests has no such suite")
  endif()
endforeach()

foreach(case IN LISTS PX_LONG_CASES)
  if(NOT case IN_LIST long_seen)
    px_lane_error("lanes.${case}.no_such_case"
      "tests/lanes.cmake names ${case} as long, but no timed suite has that case")
  endif()
endforeach()
