# SPDX-License-Identifier: Apache-2.0
# Cross-builds the kit for arm64 with Debian's aarch64-linux-gnu compiler.
# The libraries the programs link are Debian's arm64 builds, fetched once
# into a private sysroot in the build tree (scripts/arm64-sysroot), so the
# host's own libraries and package database stay as they are. The cross
# compiler's own C and C++ libraries serve for linking; the sysroot also
# holds the arm64 loader and run-time libraries the emulator needs.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#         -DKIT_BUILD_TESTS=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(KIT_DEB_ARCH arm64)

if(NOT KIT_ARM64_SYSROOT)
  set(KIT_ARM64_SYSROOT ${CMAKE_BINARY_DIR}/arm64-sysroot CACHE PATH
      "Private tree of Debian's arm64 libraries for the cross build")
endif()
# Test compilations during configuration read this file again in their own
# build trees; they must find the same sysroot and never fetch another.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIT_ARM64_SYSROOT)
if(NOT EXISTS ${KIT_ARM64_SYSROOT}/complete)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/arm64-sysroot ${KIT_ARM64_SYSROOT}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

set(kit_root ${KIT_ARM64_SYSROOT}/root)
set(kit_libdir ${kit_root}/usr/lib/aarch64-linux-gnu)

# Libraries and headers come only from the sysroot; build tools from the host.
set(CMAKE_FIND_ROOT_PATH ${kit_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 .pc files and puts the sysroot before their
# paths; /usr/include is no system directory to drop here, as the cross
# compiler does not look into the sysroot by itself.
set(ENV{PKG_CONFIG_LIBDIR} ${kit_libdir}/pkgconfig:${kit_root}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${kit_root})
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)

# The headers that differ by architecture (gmp.h, OpenSSL's configuration)
# live in the multiarch folder, which no .pc file names.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${kit_root}/usr/include/aarch64-linux-gnu")

# The libraries that the linked libraries need in turn (libcrypto's zlib
# and zstd on Debian 13) are looked up in the sysroot, not on the host.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${kit_libdir}:${kit_root}/lib/aarch64-linux-gnu")

# Programs built here run on this host only through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${kit_root})

# Where dpkg-shlibdeps finds the arm64 run-time libraries inside their
# unpacked packages, beside each package's symbols and shlibs files.
file(GLOB KIT_CROSS_PACKAGE_LIBRARY_DIRS LIST_DIRECTORIES true
     ${KIT_ARM64_SYSROOT}/packages/*/lib/aarch64-linux-gnu
     ${KIT_ARM64_SYSROOT}/packages/*/usr/lib/aarch64-linux-gnu)
