# 64-bit Windows: the same sources for machines that cannot run 32-bit code (some virtual
# machines refuse it), so the Windows tests still run there under wine's 64-bit loader.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(DORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Debian keeps the 64-bit loader out of PATH; the wine wrapper would pick the 32-bit one.
find_program(DORVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DORVANE_WINE64})
