# With TROVELA_TEST_PER_SUITE, every GoogleTest executable of the tree (whoever registers it, and
# however it is added later) registers one CTest test per suite instead of one per case: the listing
# runs after each link (cmake/TrovelaListSuites.cmake) and CTest reads it back. The calls keep their
# case filter and their tests' environment; a call with anything else falls back to one test per case.
include_guard(GLOBAL)

set(_trovela_list_suites "${CMAKE_CURRENT_LIST_DIR}/TrovelaListSuites.cmake")

function(trovela_suite_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TEST_FILTER;ENVIRONMENT" "")
    set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(_args "-DEXE=$<TARGET_FILE:${target}>" "-DOUT=${_out}" "-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}")
    if(_arg_TEST_FILTER)
        list(APPEND _args "-DFILTER=${_arg_TEST_FILTER}")
    endif()
    if(_arg_ENVIRONMENT)
        list(APPEND _args "-DENVIRONMENT=${_arg_ENVIRONMENT}")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS "${_out}"
                       COMMAND "${CMAKE_COMMAND}" ${_args} -P "${_trovela_list_suites}"
                       VERBATIM)
    # CTest reads the list through a file that exists from configuring on: an executable not built yet
    # shows as a failing test rather than as none.
    set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(WRITE "${_include}"
         "if(EXISTS [==[${_out}]==])\n  include([==[${_out}]==])\nelse()\n"
         "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# Stands in for GoogleTest's own discovery (still reachable as _gtest_discover_tests).
function(gtest_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TEST_FILTER;DISCOVERY_TIMEOUT" "PROPERTIES")
    set(_environment "")
    set(_plain TRUE)
    if(_arg_UNPARSED_ARGUMENTS)
        set(_plain FALSE)
    endif()
    set(_props ${_arg_PROPERTIES})
    while(_props)
        list(POP_FRONT _props _key _value)
        if(_key STREQUAL "ENVIRONMENT")
            list(APPEND _environment "${_value}")
        else()
            set(_plain FALSE)
        endif()
    endwhile()
    list(LENGTH _environment _settings)
    if(_settings GREATER 1)
        set(_plain FALSE)
    endif()
    if(NOT _plain)
        message(STATUS "${target}: one test per case (its registration asks for more than a filter and an environment)")
        _gtest_discover_tests(${ARGV})
        return()
    endif()
    trovela_suite_tests(${target} TEST_FILTER "${_arg_TEST_FILTER}" ENVIRONMENT "${_environment}")
endfunction()
