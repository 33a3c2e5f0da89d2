# One warning policy for every target of ours: the plug-in, the processing core, the tools, the
# tests and the benchmarks. It is JUCE's recommended warning set plus the two warnings that the
# set leaves out for GCC (-Wconversion, -Wnon-virtual-dtor). The framework's headers are system
# headers for our code, and the framework's own sources, which JUCE compiles inside our targets,
# are compiled without warnings: neither is ours to mend. GoogleTest's and Google Benchmark's
# headers come from imported targets, whose headers are system headers already.

get_target_property(TARSINE_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
list(APPEND TARSINE_WARNING_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-Wconversion> $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)

file(GLOB TARSINE_FRAMEWORK_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.c)

# Applies the policy to one target.
function(tarsine_apply_warning_policy target)
    target_compile_options(${target} PRIVATE ${TARSINE_WARNING_FLAGS})
    target_include_directories(${target} SYSTEM PRIVATE ${JUCE_MODULES_DIR})
    set_source_files_properties(${TARSINE_FRAMEWORK_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -w)
endfunction()

# Applies the policy to every target that compiles something (not the framework's interface
# targets) in a folder and the folders below it; a target marked TARSINE_FRAMEWORK_CODE (sources
# that a framework tool writes) is compiled without warnings instead. Called once, after all folders are added, so a
# new target cannot be left out.
function(tarsine_apply_warning_policy_below directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)

    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(framework_code ${target} TARSINE_FRAMEWORK_CODE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        elseif(framework_code)
            target_compile_options(${target} PRIVATE -w)
        else()
            tarsine_apply_warning_policy(${target})
        endif()
    endforeach()

    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        tarsine_apply_warning_policy_below(${subdirectory})
    endforeach()
endfunction()
