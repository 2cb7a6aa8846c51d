# Builds Lua 5.1 (float numbers) and Box2D 2.4.1 (throwing assertions) from the
# Debian source packages that scripts/install-deps unpacks into third_party/.
# The sources are copied into the build tree and edited there.

file(GLOB LK_LUA_SOURCE_DIR "${CMAKE_SOURCE_DIR}/third_party/lua5.1-5.1.5")
file(GLOB LK_BOX2D_SOURCE_DIR "${CMAKE_SOURCE_DIR}/third_party/box2d-2.4.1")
if(NOT LK_LUA_SOURCE_DIR OR NOT LK_BOX2D_SOURCE_DIR)
  message(FATAL_ERROR "Lua or Box2D sources missing: run scripts/install-deps")
endif()

# Replaces one text in a file's contents, failing loudly when it is absent so a
# changed upstream file cannot silently produce a wrong build.
function(lk_replace_in var from to)
  string(FIND "${${var}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "third-party edit failed: '${from}' not found")
  endif()
  string(REPLACE "${from}" "${to}" result "${${var}}")
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# Writes a generated file only when its contents change, so that configuring
# again leaves its timestamp, and everything compiled from it, alone.
function(lk_write_if_changed path contents)
  if(EXISTS "${path}")
    file(READ "${path}" current)
    if(current STREQUAL contents)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${contents}")
endfunction()

# --- Lua 5.1.5, single-precision numbers ---------------------------------
set(LK_LUA_DIR "${CMAKE_BINARY_DIR}/third_party/lua")
file(MAKE_DIRECTORY "${LK_LUA_DIR}")
file(GLOB lua_files "${LK_LUA_SOURCE_DIR}/src/*.c" "${LK_LUA_SOURCE_DIR}/src/*.h")
# The edited files are written below; copying the originals over them would
# make every configure rebuild all of Lua.
list(FILTER lua_files EXCLUDE REGEX "/(luaconf\\.h|luac\\.c|lstring\\.c)$")
file(COPY ${lua_files} DESTINATION "${LK_LUA_DIR}")
file(READ "${LK_LUA_SOURCE_DIR}/src/luaconf.h" conf)
lk_replace_in(conf "#define LUA_NUMBER_DOUBLE\n#define LUA_NUMBER\tdouble" "#define LUA_NUMBER\tfloat")
lk_replace_in(conf "#define LUA_NUMBER_SCAN\t\t\"%lf\"" "#define LUA_NUMBER_SCAN\t\t\"%f\"")
lk_replace_in(conf "#define LUA_NUMBER_FMT\t\t\"%.14g\"" "#define LUA_NUMBER_FMT\t\t\"%g\"")
lk_replace_in(conf "#define lua_str2number(s,p)\tstrtod((s), (p))" "#define lua_str2number(s,p)\tstrtof((s), (p))")
lk_replace_in(conf "#define luai_nummod(a,b)\t((a) - floor((a)/(b))*(b))" "#define luai_nummod(a,b)\t((a) - floorf((a)/(b))*(b))")
lk_replace_in(conf "#define luai_numpow(a,b)\t(pow(a,b))" "#define luai_numpow(a,b)\t(powf(a,b))")
# A number out of an integer's range (inf, nan, 1e30) cast to it is undefined in C;
# x86 gives the lowest value, so that is what these give everywhere.
lk_replace_in(conf "#define lua_number2int(i,d)\t((i)=(int)(d))"
  "#define lua_number2int(i,d)\t((i)=((d) >= -2147483648.0f && (d) < 2147483648.0f) ? (int)(d) : INT_MIN)")
lk_replace_in(conf "#define lua_number2integer(i,d)\t((i)=(lua_Integer)(d))"
  "#define lua_number2integer(i,d)\t((i)=((d) >= -9223372036854775808.0f && (d) < 9223372036854775808.0f) ? (lua_Integer)(d) : (lua_Integer)LONG_MIN)")
lk_write_if_changed("${LK_LUA_DIR}/luaconf.h" "${conf}")
# Debian's module-path edit reads the multiarch triplet from this header.
set(multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT multiarch)
  set(multiarch "${CMAKE_SYSTEM_PROCESSOR}-linux-gnu")
endif()
lk_write_if_changed("${LK_LUA_DIR}/lua5.1-deb-multiarch.h" "#define DEB_HOST_MULTIARCH \"${multiarch}\"\n")
# lua_pushlstring(L, NULL, 0) (io.read at the end of a file) reaches memcmp and
# memcpy with a null source; a length of 0 does not make that defined.
file(READ "${LK_LUA_SOURCE_DIR}/src/lstring.c" strings)
lk_replace_in(strings "  size_t l1;\n  for (l1=l; l1>=step; l1-=step)"
  "  size_t l1;\n  if (str == NULL) str = \"\";\n  for (l1=l; l1>=step; l1-=step)")
lk_write_if_changed("${LK_LUA_DIR}/lstring.c" "${strings}")

set(lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes
    lparser lstate lstring ltable ltm lundump lvm lzio
    lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit)
list(TRANSFORM lua_core PREPEND "${LK_LUA_DIR}/")
list(TRANSFORM lua_core APPEND ".c")
add_library(lk_lua STATIC ${lua_core})
target_include_directories(lk_lua SYSTEM PUBLIC "${LK_LUA_DIR}")
target_compile_definitions(lk_lua PRIVATE LUA_USE_POSIX LUA_USE_DLOPEN)
# Lua 5.1 relies on signed overflow wrapping (unpack's count, the key -2^31);
# without this GCC removes its overflow checks.
target_compile_options(lk_lua PRIVATE -w -fwrapv)
target_link_libraries(lk_lua PUBLIC m ${CMAKE_DL_LIBS})
set_target_properties(lk_lua PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_executable(lua "${LK_LUA_DIR}/lua.c")
target_link_libraries(lua PRIVATE lk_lua)
target_compile_options(lua PRIVATE -w)
file(READ "${LK_LUA_SOURCE_DIR}/src/luac.c" compiler)
lk_write_if_changed("${LK_LUA_DIR}/luac.c" "${compiler}")
add_executable(luac "${LK_LUA_DIR}/luac.c" "${LK_LUA_DIR}/print.c")
target_link_libraries(luac PRIVATE lk_lua)
target_compile_options(luac PRIVATE -w)

# larkspin-luac: the same compiler under the player's name, whose banner says
# which chunks it writes (Debian's luac5.1 prints the same Lua banner but
# writes 8-byte numbers, which the player refuses).
lk_replace_in(compiler "#define PROGNAME\t\"luac\"" "#define PROGNAME\t\"larkspin-luac\"")
lk_replace_in(compiler "printf(\"%s  %s\\n\",LUA_RELEASE,LUA_COPYRIGHT);"
  "printf(\"larkspin-luac (%s) for larkspin-player: chunks with 4-byte float numbers, 8-byte size_t, little-endian\\n%s\\n\",LUA_RELEASE,LUA_COPYRIGHT);")
lk_write_if_changed("${LK_LUA_DIR}/larkspin-luac.c" "${compiler}")
add_executable(larkspin-luac "${LK_LUA_DIR}/larkspin-luac.c" "${LK_LUA_DIR}/print.c")
target_link_libraries(larkspin-luac PRIVATE lk_lua)
target_compile_options(larkspin-luac PRIVATE -w)

# --- Box2D 2.4.1, assertions throw ---------------------------------------
set(LK_BOX2D_DIR "${CMAKE_BINARY_DIR}/third_party/box2d")
file(MAKE_DIRECTORY "${LK_BOX2D_DIR}")
file(COPY "${LK_BOX2D_SOURCE_DIR}/include/box2d" DESTINATION "${LK_BOX2D_DIR}/include"
     PATTERN "b2_common.h" EXCLUDE)
file(READ "${LK_BOX2D_SOURCE_DIR}/include/box2d/b2_common.h" common)
lk_replace_in(common "#define b2Assert(A) assert(A)"
  "[[noreturn]] void lkBox2DAssertFailed(const char* expression, const char* file, int line);\n#define b2Assert(A) ((A) ? (void)0 : lkBox2DAssertFailed(#A, __FILE__, __LINE__))")
lk_write_if_changed("${LK_BOX2D_DIR}/include/box2d/b2_common.h" "${common}")

file(GLOB_RECURSE box2d_sources "${LK_BOX2D_SOURCE_DIR}/src/*.cpp")
add_library(lk_box2d STATIC ${box2d_sources} "${CMAKE_SOURCE_DIR}/engine/physics/b2Exception.cpp")
target_include_directories(lk_box2d SYSTEM PUBLIC "${LK_BOX2D_DIR}/include")
target_include_directories(lk_box2d PRIVATE "${LK_BOX2D_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}")
target_compile_options(lk_box2d PRIVATE -w)
set_target_properties(lk_box2d PROPERTIES POSITION_INDEPENDENT_CODE ON)
