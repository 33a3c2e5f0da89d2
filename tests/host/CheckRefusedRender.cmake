# Runs the offline host with a "--set" it must refuse, and fails unless it exits with an error
# that says what was wrong and leaves no output file behind.
#
# -D HOST=<offline host>  -D PLUGIN=<VST3 bundle>  -D INPUT=<WAV file>  -D OUTPUT=<output file>
# -D SET=<Name=value>  -D EXPECTED_ERROR=<regex>
cmake_minimum_required(VERSION 3.22)

file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${HOST} ${PLUGIN} ${INPUT} ${OUTPUT} --set "${SET}" --quiet
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(result EQUAL 0)
    message(FATAL_ERROR "the host accepted --set \"${SET}\":\n${out}${err}")
endif()
if(NOT err MATCHES "${EXPECTED_ERROR}")
    message(FATAL_ERROR "expected an error matching \"${EXPECTED_ERROR}\", got:\n${err}")
endif()
if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "the refused render left ${OUTPUT} behind")
endif()
message(STATUS "refused: ${err}")
