# Finds JUCE 9: an installed system package first, then the copy that
# scripts/setup.sh extracts into the cache.
set (VANDEL_CACHE_DIR "$ENV{VANDEL_CACHE}")
if (NOT VANDEL_CACHE_DIR)
    set (VANDEL_CACHE_DIR "$ENV{HOME}/.cache/vandel")
endif()

# JUCE's package accepts only exact version requests, so the floor is checked here.
find_package (JUCE CONFIG QUIET)

if (JUCE_FOUND AND JUCE_VERSION VERSION_LESS 9.0)
    message (STATUS "Vandel: ignoring system JUCE ${JUCE_VERSION}")
    unset (JUCE_DIR CACHE)
    set (JUCE_FOUND FALSE)
endif()

if (NOT JUCE_FOUND)
    find_package (JUCE CONFIG REQUIRED
        PATHS "${VANDEL_CACHE_DIR}/juce/cmake"
        NO_DEFAULT_PATH)
endif()

if (JUCE_VERSION VERSION_LESS 9.0)
    message (FATAL_ERROR "JUCE 9 is needed, found ${JUCE_VERSION}: run scripts/setup.sh")
endif()

message (STATUS "Vandel: JUCE ${JUCE_VERSION} from ${JUCE_DIR}")

if (EXISTS "${VANDEL_CACHE_DIR}/juce/juceaide" AND TARGET juce::juceaide)
    get_target_property (_vandel_aide juce::juceaide IMPORTED_LOCATION)
    if (NOT EXISTS "${_vandel_aide}")
        set_target_properties (juce::juceaide PROPERTIES IMPORTED_LOCATION "${VANDEL_CACHE_DIR}/juce/juceaide")
    endif()
endif()

set (VANDEL_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK")
