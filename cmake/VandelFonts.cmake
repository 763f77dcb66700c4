# The four Readex Pro faces, compiled in as binary data. scripts/setup.sh fetches
# them; a missing or damaged file stops the configure step here.
set (VANDEL_FONT_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts")

set (VANDEL_FONTS
    "ReadexPro-ExtraLight.ttf=10314fabcb360bd7f4fe98a3043a9c737d75f13ea1c09758081fb68b5542b655"
    "ReadexPro-Light.ttf=6f9951bcfda50b1f305f4282480efc77a24179cb1734f617ebd6c82e9bc1fcdc"
    "ReadexPro-Regular.ttf=cf8d20680d810289ebbd85f219ecaf77d79a5a78094a1806ca1a42fcaf6fa81f"
    "ReadexPro-Medium.ttf=f5c313c71ad772613d16f5c979a4be59380b82dcd6da32d8de17702ebfda9fc8")

set (VANDEL_FONT_FILES "")
foreach (entry IN LISTS VANDEL_FONTS)
    string (REPLACE "=" ";" parts "${entry}")
    list (GET parts 0 name)
    list (GET parts 1 expected)
    set (file "${VANDEL_FONT_DIR}/${name}")
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "Font ${file} is missing: run scripts/setup.sh to fetch it")
    endif()
    file (SHA256 "${file}" actual)
    if (NOT actual STREQUAL expected)
        message (FATAL_ERROR "Font ${file} is damaged (SHA-256 ${actual}): delete it and run scripts/setup.sh to fetch it again")
    endif()
    list (APPEND VANDEL_FONT_FILES "${file}")
endforeach()

# Resource names come from the file names: ReadexPro-Light.ttf -> ReadexProLight_ttf.
juce_add_binary_data (VandelFonts HEADER_NAME VandelFontData.h NAMESPACE BinaryData SOURCES ${VANDEL_FONT_FILES})
set_target_properties (VandelFonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
