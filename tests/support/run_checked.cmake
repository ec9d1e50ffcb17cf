# For the tests' cmake -P scripts: run(<command> <args>...) runs a command
# and stops the script, naming the command line and its exit status, when
# the command fails.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${rc}): ${command}")
    endif()
endfunction()
