# 32-bit Windows, the program's home platform. Tests run under wine's 32-bit loader.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DORVANE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
