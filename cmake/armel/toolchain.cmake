# Cross build for the unit's processor: 32-bit little-endian ARMv5TE (Debian
# armel), with Debian's arm-linux-gnueabi toolchain. SQLite and GoogleTest come
# from the sysroot folder that cmake/armel/sysroot.sh fills; programs and tests
# run on this machine under qemu-user.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
# Options rather than the flags variables, so a preset's CMAKE_CXX_FLAGS
# (the optimisation level) does not drop them. 64-bit file offsets and inode
# numbers: register pages sit above 2 GiB in /dev/mem, and a 32-bit readdir or
# stat fails on a file system whose inode numbers pass 32 bits.
add_compile_options(-march=armv5te)
add_link_options(-march=armv5te)
add_compile_definitions(_FILE_OFFSET_BITS=64)

if(NOT ZN_ARMEL_SYSROOT)
  set(ZN_ARMEL_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/armel-sysroot")
endif()
get_filename_component(ZN_ARMEL_SYSROOT "${ZN_ARMEL_SYSROOT}" ABSOLUTE)
set(ZN_ARMEL_SYSROOT "${ZN_ARMEL_SYSROOT}" CACHE PATH "Folder holding SQLite and GoogleTest built for armel")

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi "${ZN_ARMEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Libraries from the sysroot link statically (GoogleTest is built static), so
# the emulator needs only the toolchain's own C and C++ runtime (-L below).
set(SQLite3_LIBRARY "${ZN_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/libsqlite3.a" CACHE FILEPATH "")

# The oldest processor of the ARMv5TE family, so an instruction newer than
# the unit's fails the tests instead of passing on the emulator's default CPU.
find_program(ZN_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZN_QEMU_ARM};-cpu;arm926;-L;/usr/arm-linux-gnueabi")
