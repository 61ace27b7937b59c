# The firmware images. Included from the top-level CMakeLists.txt when cross-compiling.
include(ExternalProject)
include(${CMAKE_SOURCE_DIR}/cmake/arduino.cmake)

set(CMAKE_EXECUTABLE_SUFFIX .elf)
# Every flag of an image comes from the platform's flags (cmake/arduino.cmake), whatever build
# type the tree was configured with: no build type adds its own.
set(CMAKE_BUILD_TYPE "")

# Host tools the image build runs (stage 2 CRC, UF2 writer), from this same tree.
set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${HOST_TOOLS_DIR}
  CMAKE_ARGS -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
  # A make flags of its own: with the outer make's, this step's make finds a jobserver it cannot
  # reach and warns on every build.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS=--no-print-directory
                ${CMAKE_COMMAND} --build ${HOST_TOOLS_DIR} --target boot2crc bin2uf2
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${HOST_TOOLS_DIR}/tools/boot2crc/boot2crc ${HOST_TOOLS_DIR}/tools/uf2/bin2uf2)
set(BOOT2CRC ${HOST_TOOLS_DIR}/tools/boot2crc/boot2crc)
set(BIN2UF2 ${HOST_TOOLS_DIR}/tools/uf2/bin2uf2)

# The images for gdb (make debug, in a build folder of its own). Without link-time optimisation
# the core's functions stay calls instead of being inlined into setup() and loop(), where their
# lines would stand for the sketch's. The core at -Og keeps its timing near the shipped image's;
# the sketch at -O0 keeps a line-table row for each of its lines and each local in its stack slot,
# and, having no location lists, gets gdb's usual skip of a function's prologue (gdb breaks at a
# function's first instruction in a unit with location lists).
option(FW_DEBUG "build the images for gdb: no link-time optimisation, the core at -Og, the sketch at -O0" OFF)
if(FW_DEBUG)
  list(TRANSFORM FW_COMMON_FLAGS REPLACE "^-Os$" "-Og")
  set(FW_LTO_FLAGS)
  # The builder compiles the sketch's libraries with the same flags.
  list(JOIN FW_COMMON_FLAGS " " common)
  set(FW_BUILDER_PREFS "compiler.xiao.common=${common}" "compiler.xiao.lto=")
endif()

# Compile flags by language, as platform.txt's recipes give them.
set(asm ${FW_COMMON_FLAGS} ${FW_WARNING_FLAGS})
set(c ${asm} ${FW_LTO_FLAGS})
set(cxx ${asm} ${FW_CXX_FLAGS} ${FW_LTO_FLAGS})
set(FW_COMPILE_FLAGS "$<$<COMPILE_LANGUAGE:ASM>:${asm}>" "$<$<COMPILE_LANGUAGE:C>:${c}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${cxx}>")

# Stage 2: its own link at the SRAM address the ROM runs it from, then padded and CRC'd.
add_executable(stage2 core/boot/stage2.S)
target_compile_options(stage2 PRIVATE ${FW_COMPILE_FLAGS})
target_link_options(stage2 PRIVATE -nostdlib -T${CMAKE_SOURCE_DIR}/core/boot/stage2.ld)
set_target_properties(stage2 PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/core/boot/stage2.ld)
set(BOOT2_BIN ${CMAKE_BINARY_DIR}/stage2_crc.bin)
add_custom_command(OUTPUT ${BOOT2_BIN}
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:stage2> ${CMAKE_BINARY_DIR}/stage2.bin
  COMMAND ${BOOT2CRC} ${CMAKE_BINARY_DIR}/stage2.bin ${BOOT2_BIN}
  DEPENDS stage2 host_tools
  COMMENT "Stage 2 with its CRC")
add_custom_target(stage2_block DEPENDS ${BOOT2_BIN})

# The core, in the order the Arduino builder links it; its own code is held to warnings as errors.
builder_order(CORE_SOURCES ${CMAKE_SOURCE_DIR}/core TRUE)
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_SOURCE_DIR}/core/boot/stage2.S)
add_library(core OBJECT ${CORE_SOURCES})
target_include_directories(core PUBLIC ${CMAKE_SOURCE_DIR}/core)
target_compile_options(core PUBLIC ${FW_COMPILE_FLAGS} PRIVATE -Werror)
target_compile_definitions(core PUBLIC ${FW_DEFINES})
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/boot/boot2_block.S PROPERTIES
  COMPILE_DEFINITIONS BOOT2_BIN="${BOOT2_BIN}" OBJECT_DEPENDS ${BOOT2_BIN})
add_dependencies(core stage2_block)

# The shipped programs, for the list a wrong name gets.
set_property(GLOBAL PROPERTY FW_PROGRAMS)
# The images only the tests use: left out of the default build.
add_custom_target(test_images)

# firmware_image(NAME SKETCH [DEFINES...]): one image from one sketch. SKETCH is its main .ino
# (relative to the source tree, or absolute), in a folder of the same name whose other .ino, .c,
# .cpp, .S and .h files belong to it too.
function(firmware_image name sketch)
  get_filename_component(ino ${sketch} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  get_filename_component(dir ${ino} DIRECTORY)
  get_filename_component(dir ${dir} REALPATH)
  sketch_sources(sources ${name} ${dir} ${ARGN})
  add_executable(${name} ${sources} $<TARGET_OBJECTS:core>)
  if(FW_DEBUG)
    # After the flags the core passes on, so this -O0 is the one that counts.
    set_source_files_properties(${sources} TARGET_DIRECTORY ${name} PROPERTIES COMPILE_OPTIONS -O0)
  endif()
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE @${CMAKE_BINARY_DIR}/sketches/${name}/libraries.flags)
  target_link_libraries(${name} PRIVATE core)
  target_link_options(${name} PRIVATE ${FW_LTO_FLAGS} ${FW_COMMON_FLAGS} ${FW_CXX_FLAGS} ${FW_WARNING_FLAGS}
    ${FW_LINK_FLAGS} -T${CMAKE_SOURCE_DIR}/core/boot/image.ld -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/core/boot/image.ld SKETCH_DIR ${dir})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.bin
    COMMAND ${BIN2UF2} ${CMAKE_BINARY_DIR}/${name}.bin ${CMAKE_BINARY_DIR}/${name}.uf2
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${name}> -DSIZE=${CMAKE_SIZE}
            -P ${CMAKE_SOURCE_DIR}/cmake/image_size.cmake
    VERBATIM)
  if(sketch MATCHES "^(tests|examples)/")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    add_dependencies(test_images ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY FW_PROGRAMS ${name})
  endif()
endfunction()

include(${CMAKE_SOURCE_DIR}/cmake/images.cmake)

# make build/sim/flash P=...: SKETCH is a sketch folder from anywhere (scripts/resolve-program.sh
# has checked what P names).
set(SKETCH "" CACHE PATH "a sketch folder to build besides the programs (make build P=DIR)")
if(SKETCH)
  get_filename_component(dir ${SKETCH} REALPATH)
  get_filename_component(folder ${dir} NAME)
  if(NOT TARGET ${folder})
    set(FW_SKETCH_LIBRARIES ${LIBRARIES})
    firmware_image(${folder} ${dir}/${folder}.ino)
  else()
    get_target_property(known ${folder} SKETCH_DIR)
    if(NOT known STREQUAL dir)
      message(FATAL_ERROR "${SKETCH}: the name ${folder} is taken by the build's own ${folder}; rename the folder")
    endif()
  endif()
endif()
