# Compiler flags shared by every target, and the sanitizer set of this build folder.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# File offsets and sizes are 64 bits in every build, the 32-bit x86 one included.
add_compile_definitions(_FILE_OFFSET_BITS=64)

if(OSTREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(OSTREL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OSTREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The test run links some 250 programs against the same large static libraries; gold (part of
# binutils, so present wherever the compiler is) links them in about half the time of the default
# linker. The sanitizer builds keep the default one: gold warns on every program about the
# sanitizer runtime's local symbols.
option(OSTREL_GOLD "Link the plain builds with gold where the compiler accepts it" ON)
if(OSTREL_GOLD AND OSTREL_SANITIZE STREQUAL "" AND NOT OSTREL_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold OSTREL_HAVE_GOLD)
  if(OSTREL_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# minizip's headers are included through their folder (<minizip/zip.h>); the folder itself stays
# off the include path, where its zip.h would hide libzip's.
set_property(TARGET PkgConfig::MINIZIP PROPERTY INTERFACE_INCLUDE_DIRECTORIES "")
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLEW REQUIRED)

# Each source folder becomes one static library of the files it holds.
# Files are picked up by pattern, so a new .cpp needs no edit here.
function(ostrel_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# The project's own test run (its plain 64-bit and 32-bit x86 builds) treats every warning as an
# error, so the code stays clean with the compilers it is tried with; a user's build never stops
# on a warning that another compiler version or build type brings.
option(OSTREL_WERROR "Treat compiler warnings as errors (the test run turns this on)" OFF)
if(OSTREL_WERROR)
  add_compile_options(-Werror)
  # GCC 12's object-size checks misread libstdc++'s own string and vector code once it is inlined
  # at -O3 for 32-bit targets (a copy "between 2147483649 and 4294967295" bytes into a string
  # that a vector just grew): they stay warnings there, printed, so that an optimised 32-bit build
  # stops only on warnings about this project's code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()
