# What the image build takes from the Arduino side, so that a sketch builds here as the Arduino
# IDE builds it: the flags of the platform folder, the builder's preprocessing, and the builder's
# order of objects on the link line.
set(ARDUINO_HARDWARE ${CMAKE_SOURCE_DIR}/hardware)
set(ARDUINO_PLATFORM ${ARDUINO_HARDWARE}/tinycore/rp2040)
set(ARDUINO_FQBN tinycore:rp2040:xiao)
# The ARDUINO macro: what Debian's Arduino IDE (1.8.19) passes.
set(ARDUINO_API_VERSION 10819)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ARDUINO_PLATFORM}/platform.txt ${ARDUINO_PLATFORM}/boards.txt)

# arduino_key(VAR FILE KEY): KEY's value in the platform's FILE (platform.txt, boards.txt), as a
# list of flags.
function(arduino_key var file key)
  string(REPLACE "." "\\." pattern "${key}")
  file(STRINGS ${ARDUINO_PLATFORM}/${file} line REGEX "^${pattern}=")
  if(NOT line)
    message(FATAL_ERROR "${key} is missing from ${ARDUINO_PLATFORM}/${file}")
  endif()
  string(LENGTH "${key}=" skip)
  string(SUBSTRING "${line}" ${skip} -1 value)
  if(value MATCHES "{")
    message(FATAL_ERROR "${key} in ${file} refers to other keys; the CMake build reads plain flags only")
  endif()
  separate_arguments(value UNIX_COMMAND "${value}")
  set(${var} ${value} PARENT_SCOPE)
endfunction()

arduino_key(FW_COMMON_FLAGS platform.txt compiler.xiao.common)
arduino_key(FW_CXX_FLAGS platform.txt compiler.xiao.cpp)
arduino_key(FW_LTO_FLAGS platform.txt compiler.xiao.lto)
arduino_key(FW_WARNING_FLAGS platform.txt compiler.xiao.warnings)
arduino_key(FW_LINK_FLAGS platform.txt compiler.xiao.link)
arduino_key(board boards.txt xiao.build.board)
get_filename_component(arch ${ARDUINO_PLATFORM} NAME)
string(TOUPPER ${arch} arch)
# The macros platform.txt's recipes define, spelled out.
set(FW_DEFINES ARDUINO=${ARDUINO_API_VERSION} ARDUINO_${board} ARDUINO_ARCH_${arch})

find_program(ARDUINO_BUILDER arduino-builder)
if(NOT ARDUINO_BUILDER)
  message(FATAL_ERROR "arduino-builder not found: run 'make setup' or "
                      "'sudo apt-get install arduino-builder arduino-ctags'")
endif()
# The builder's own platform.txt holds the ctags recipe that the prototypes come from.
get_filename_component(bin_dir ${ARDUINO_BUILDER} DIRECTORY)
get_filename_component(ARDUINO_BUILDER_HARDWARE ${bin_dir}/../share/arduino-builder ABSOLUTE)
if(NOT EXISTS ${ARDUINO_BUILDER_HARDWARE}/platform.txt)
  message(FATAL_ERROR "${ARDUINO_BUILDER_HARDWARE}/platform.txt (the builder's ctags recipe) is missing: "
                      "reinstall arduino-builder")
endif()

# builder_order(VAR DIR RECURSE): DIR's .S, .c and .cpp files in the order the Arduino builder
# compiles, and so links, them: kind by kind (.S, .c, .cpp), and within a kind a folder's own files
# by name before its subfolders' (with RECURSE true). The same order on both link lines gives the
# same image.
function(builder_order var dir recurse)
  set(all)
  foreach(ext S c cpp)
    _files_first(files ${dir} ${ext} ${recurse})
    list(APPEND all ${files})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

function(_files_first var dir ext recurse)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.${ext})
  if(recurse)
    file(GLOB entries LIST_DIRECTORIES true ${dir}/*)
    foreach(entry ${entries})
      if(IS_DIRECTORY ${entry})
        _files_first(below ${entry} ${ext} ${recurse})
        list(APPEND files ${below})
      endif()
    endforeach()
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# The sketchbook's libraries folder, where the builder looks for the libraries a sketch includes
# (the IDE's sketchbook preference; make's LIBRARIES=DIR).
set(LIBRARIES "$ENV{HOME}/Arduino/libraries" CACHE PATH "the libraries folder sketches' #includes are looked for in")
# The folder sketch_sources gives the builder: none for the repository's own images, which build
# from the core and its platform's libraries alone (so another LIBRARIES changes none of their
# commands, and none is built again); LIBRARIES for the sketch make build P=DIR names.
set(FW_SKETCH_LIBRARIES "-")

# sketch_sources(VAR NAME DIR [DEFINES...]): what to compile and link for the sketch in folder DIR,
# whose main file is DIR/<folder name>.ino: the builder's preprocessed source of its .ino files (in
# BUILD/sketches/NAME/sketch/), the folder's other sources and its src/ folder's (recursively), in
# the builder's order, then BUILD/sketches/NAME/libraries.ld, the objects of the libraries the
# builder resolved and built (scripts/sketch-builder.sh). The sources read the libraries' include
# folders from BUILD/sketches/NAME/libraries.flags (an option of the image's target: @FILE, gcc's
# options from a file). FW_BUILDER_PREFS: more -prefs for the builder.
function(sketch_sources var name dir)
  get_filename_component(main ${dir} NAME)
  if(NOT EXISTS ${dir}/${main}.ino)
    message(FATAL_ERROR "${dir} is not a sketch folder: it holds no ${main}.ino "
                        "(a sketch folder is named after its main .ino)")
  endif()
  set(out ${CMAKE_BINARY_DIR}/sketches/${name})
  set(merged ${out}/sketch/${main}.ino.cpp)
  file(GLOB_RECURSE folder_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${dir}/*)

  set(args -hardware ${ARDUINO_HARDWARE} -hardware ${ARDUINO_BUILDER_HARDWARE}
      -tools ${ARDUINO_BUILDER_HARDWARE} -fqbn ${ARDUINO_FQBN} -core-api-version ${ARDUINO_API_VERSION})
  if(ARGN)
    list(TRANSFORM ARGN PREPEND -D OUTPUT_VARIABLE flags)
    list(JOIN flags " " flags)
    list(APPEND args -prefs "build.extra_flags=${flags}")
  endif()
  foreach(pref ${FW_BUILDER_PREFS})
    list(APPEND args -prefs "${pref}")
  endforeach()
  add_custom_command(OUTPUT ${merged} ${out}/libraries.flags ${out}/libraries.ld
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/sketch-builder.sh ${out} ${dir}/${main}.ino ${merged} ${FW_SKETCH_LIBRARIES}
            ${ARDUINO_BUILDER} ${args}
    DEPFILE ${out}/libraries.d
    DEPENDS ${folder_files} ${ARDUINO_PLATFORM}/platform.txt ${CMAKE_SOURCE_DIR}/scripts/sketch-builder.sh
    COMMENT "Preprocessing sketch ${main} for ${name}, its libraries found and built (arduino-builder)"
    VERBATIM)

  # The builder compiles its merged source among the folder's .cpp files, by name, then src/.
  _files_first(asm ${dir} S FALSE)
  _files_first(c ${dir} c FALSE)
  _files_first(cpp ${dir} cpp FALSE)
  list(APPEND cpp ${merged})
  list(SORT cpp COMPARE FILE_BASENAME)
  set(src)
  if(IS_DIRECTORY ${dir}/src)
    builder_order(src ${dir}/src TRUE)
  endif()
  set(sources ${asm} ${c} ${cpp} ${src})
  # (The merged source is the step's own output; the others wait for its flags file.)
  set(others ${sources})
  list(REMOVE_ITEM others ${merged})
  set_property(SOURCE ${others} APPEND PROPERTY OBJECT_DEPENDS ${out}/libraries.flags)
  # A linker script of INPUTs only: its objects are linked where it stands on the link line.
  set_source_files_properties(${out}/libraries.ld PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${var} ${sources} ${out}/libraries.ld PARENT_SCOPE)
endfunction()
