# JUCE configuration shared by the plug-in, the offline host and every test binary.
# Debian's JUCE ships without its bundled FLAC and Ogg Vorbis sources.
set(TARSINE_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Adds the common definitions to a target that compiles JUCE modules (the warnings are the one
# policy of TarsineWarnings.cmake).
function(tarsine_juce_target target)
    target_compile_definitions(${target} PUBLIC ${TARSINE_JUCE_DEFINITIONS})
endfunction()
