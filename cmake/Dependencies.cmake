# System libraries from Debian's -dev packages, grouped by the layer that uses them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)

pkg_check_modules(LK_PC REQUIRED IMPORTED_TARGET
  sdl2 SDL2_image SDL2_ttf freetype2 harfbuzz fontconfig openal libxml-2.0 sqlite3 minizip zlib
  vorbisfile vorbisenc vorbis ogg alsa libavformat libavcodec libswresample libavutil libswscale libplist-2.0 glu libpng x11)

add_library(lk_deps_platform INTERFACE)
target_link_libraries(lk_deps_platform INTERFACE PkgConfig::LK_PC OpenGL::GL)

add_library(lk_deps_engine INTERFACE)
target_link_libraries(lk_deps_engine INTERFACE PkgConfig::LK_PC OpenGL::GL)
