# Sanitizer builds compile everything (JUCE included) with the sanitizer, so
# reports inside the framework are seen too.
if (VANDEL_SANITIZER STREQUAL "realtime")
    add_compile_options (-fsanitize=realtime -fno-omit-frame-pointer)
    add_link_options (-fsanitize=realtime)
elseif (VANDEL_SANITIZER STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (VANDEL_SANITIZER STREQUAL "fuzzer")
    add_compile_options (-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
elseif (NOT VANDEL_SANITIZER STREQUAL "")
    message (FATAL_ERROR "Unknown VANDEL_SANITIZER '${VANDEL_SANITIZER}'")
endif()
