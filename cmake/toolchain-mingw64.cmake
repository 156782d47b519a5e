# Cross-compiling for 64-bit Windows with mingw-w64, posix thread model (std::thread and
# std::mutex on winpthreads), against the prefix that scripts/build-windows-deps.sh fills:
#   OSTREL_WIN_PREFIX  the prefix (cache variable or environment; default ~/.cache/ostrel-win64)
# Libraries, headers and CMake packages come only from the prefix and mingw-w64's own
# directory; programs (pkg-config, the toolkit's host tools) come from the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${OSTREL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${OSTREL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT OSTREL_WIN_PREFIX)
  if(DEFINED ENV{OSTREL_WIN_PREFIX} AND NOT "$ENV{OSTREL_WIN_PREFIX}" STREQUAL "")
    set(OSTREL_WIN_PREFIX "$ENV{OSTREL_WIN_PREFIX}")
  else()
    set(OSTREL_WIN_PREFIX "$ENV{HOME}/.cache/ostrel-win64")
  endif()
endif()
# try_compile projects read this file again: they get the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${OSTREL_WIN_PREFIX}" /usr/${OSTREL_MINGW_TRIPLET})
set(CMAKE_PREFIX_PATH "${OSTREL_WIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${OSTREL_WIN_PREFIX}/lib/pkgconfig:${OSTREL_WIN_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
