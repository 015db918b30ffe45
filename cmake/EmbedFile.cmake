# Turns a data file into a C array that the program links in:
#   ostrel_embed(<target> <file> <symbol>) defines
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned int <symbol>_size;
# Run as a script (-P) it writes the source: -DIN=<file> -DOUT=<source> -DSYMBOL=<symbol>.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${IN} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n"
    "extern \"C\" const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
    "extern \"C\" const unsigned int ${SYMBOL}_size = ${size};\n")
  return()
endif()

set(OSTREL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
function(ostrel_embed target file symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol} -P ${OSTREL_EMBED_SCRIPT}
    DEPENDS ${file} ${OSTREL_EMBED_SCRIPT}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
  # A byte array needs no headers: loading the target's precompiled one would cost more than it.
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
