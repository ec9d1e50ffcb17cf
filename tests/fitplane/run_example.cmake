# Runs one example program and compares its whole standard output.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DEXPECTED=... -P run_example.cmake
string(REPLACE "\\n" "\n" expected "${EXPECTED}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${err}")
endif()
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM} printed\n${out}expected\n${expected}")
endif()
