# Run after a test executable is linked (cmake -P): lists its GoogleTest cases and writes a CTest file
# that registers one test per suite, "<executable>:<suite>", running that suite's cases in one process.
# Starting a sanitized executable costs far more than most of its cases, so CI runs suites, not cases.
# The cases of a suite share the process; a case that fails only that way leaks state into the next.
#
# Variables: EXE (the executable), OUT (the CTest file to write), WORKDIR (the tests' working folder),
# FILTER (optional GoogleTest filter; when given only the matching cases of a suite are run, named one by
# one), ENVIRONMENT (optional, a list of NAME=value for the tests).
cmake_minimum_required(VERSION 3.25)

set(_list_args --gtest_list_tests)
if(FILTER)
    list(APPEND _list_args "--gtest_filter=${FILTER}")
endif()
execute_process(COMMAND "${EXE}" ${_list_args}
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "Listing the cases of ${EXE} failed (${_rc}):\n${_listing}\n${_errors}")
endif()

get_filename_component(_exe_name "${EXE}" NAME)
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")

set(_script "")
set(_suite "")
set(_cases "")
set(_all_enabled TRUE)

# Writes the registration of the suite gathered so far.
macro(_trovela_flush_suite)
    if(NOT _suite STREQUAL "" AND _cases)
        if(FILTER OR NOT _all_enabled)
            list(JOIN _cases ":" _filter)
        else()
            set(_filter "${_suite}.*")
        endif()
        set(_name "${_exe_name}:${_suite}")
        string(APPEND _script "add_test([==[${_name}]==] [==[${EXE}]==] [==[--gtest_filter=${_filter}]==])\n")
        # No COST: CTest orders by the times of earlier runs (scripts/test.sh seeds them in CI).
        string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
                              " LABELS [==[${_exe_name}]==]")
        if(ENVIRONMENT)
            string(APPEND _script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
        endif()
        string(APPEND _script ")\n")
    endif()
    set(_cases "")
    set(_all_enabled TRUE)
endmacro()

foreach(_line IN LISTS _lines)
    # A comment after the name (the type or value of a typed or parameterised case) is not part of it.
    string(REGEX REPLACE "  #.*$" "" _line "${_line}")
    if(_line MATCHES "^  ([^ ]+)$")
        set(_case "${CMAKE_MATCH_1}")
        if(_case MATCHES "^DISABLED_" OR _suite MATCHES "(^|/)DISABLED_")
            set(_all_enabled FALSE)
        else()
            list(APPEND _cases "${_suite}.${_case}")
        endif()
    elseif(_line MATCHES "^([^ ]+)\\.$")
        _trovela_flush_suite()
        set(_suite "${CMAKE_MATCH_1}")
    endif()
endforeach()
_trovela_flush_suite()

file(WRITE "${OUT}" "${_script}")
