# Run by CTest (cmake -P): PROGRAM loses a block on purpose. It passes only when LeakSanitizer, under the
# suppressions every executable of the tree carries, fails the program and names the block's allocator.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${PROGRAM}" OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc TIMEOUT 120)
if(_rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} lost a block and still ended with 0: the leak check is off or suppresses it\n${_out}${_err}")
endif()
if(NOT _err MATCHES "LeakSanitizer: detected memory leaks" OR NOT _err MATCHES "77 byte\\(s\\) in 1 object\\(s\\)"
   OR NOT _err MATCHES "LoseABlockOnPurpose")
    message(FATAL_ERROR "${PROGRAM} ended with ${_rc} without a leak report naming its lost block:\n${_out}${_err}")
endif()
message(STATUS "LeakSanitizer reported the lost block (exit ${_rc})")
