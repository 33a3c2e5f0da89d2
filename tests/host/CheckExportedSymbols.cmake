# Fails when a built plug-in binary's dynamic symbol table defines anything beyond the names
# allowed for it. Another module in the host process could interpose on any other exported name,
# and two builds of the plug-in loaded together would share one copy of it.
#
# -D NM=<nm>  -D BINARY=<module>  -D ALLOWED=<name,name,...>
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${BINARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${BINARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(unexpected "")
set(found "")
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    # posix format: name type [value [size]]
    string(REGEX MATCH "^[^ ]+" name "${line}")
    list(APPEND found ${name})
    if(NOT name IN_LIST ALLOWED)
        string(APPEND unexpected "  ${line}\n")
    endif()
endforeach()

foreach(name IN LISTS ALLOWED)
    if(NOT name IN_LIST found)
        message(FATAL_ERROR "${BINARY} does not export its entry point ${name}")
    endif()
endforeach()

if(NOT unexpected STREQUAL "")
    message(FATAL_ERROR "${BINARY} exports names outside its allow-list:\n${unexpected}")
endif()
message(STATUS "${BINARY}: exports only ${ALLOWED}")
