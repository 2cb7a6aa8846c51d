# make install and make package: the player, the demo beside it under
# share/larkspin (where the player looks for it), a desktop entry and a man page.
include(GNUInstallDirs)

if(TARGET larkspin-player)
  install(TARGETS larkspin-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY "${CMAKE_BINARY_DIR}/demo/Demo.app" DESTINATION "${CMAKE_INSTALL_DATADIR}/larkspin"
        USE_SOURCE_PERMISSIONS OPTIONAL)
install(FILES packaging/larkspin-player.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES packaging/larkspin-player.6 DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
# The tools a game maker builds and tries a game with.
install(TARGETS larkspin-luac larkspin-lua RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/larkspin-luac.1 packaging/larkspin-lua.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The player's icon is drawn by our own code at build time; the desktop entry names it.
add_executable(larkspin-icon-writer packaging/icon_writer.cpp)
target_compile_options(larkspin-icon-writer PRIVATE ${LK_WARNINGS})
target_link_libraries(larkspin-icon-writer PRIVATE lk_platform)
# Icon themes want 48 x 48 at least; larger screens and launchers take the 256.
set(LK_PLAYER_ICONS)
foreach(size 48 256)
  set(icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/larkspin-player.png")
  add_custom_command(OUTPUT "${icon}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
                     COMMAND larkspin-icon-writer ${size} "${icon}"
                     DEPENDS larkspin-icon-writer VERBATIM)
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  list(APPEND LK_PLAYER_ICONS "${icon}")
endforeach()
set(LK_PLAYER_ICON "${CMAKE_BINARY_DIR}/icons/256x256/larkspin-player.png")
add_custom_target(player_icon ALL DEPENDS ${LK_PLAYER_ICONS})

add_test(NAME Packaging.DesktopEntryIsValidNamesTheIconAndClaimsNoFileTypes
         COMMAND "${CMAKE_SOURCE_DIR}/tests/packaging/check-desktop-entry.sh"
                 "${CMAKE_SOURCE_DIR}/packaging/larkspin-player.desktop" "${LK_PLAYER_ICON}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspin-player)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop player for 2-D games with Lua engine scripts")
set(CPACK_PACKAGE_CONTACT "Larkspin developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Shared libraries come from dpkg-shlibdeps; these are what the player starts or reads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, zip, unzip, libgl1-mesa-dri")
include(CPack)

# The package, built from this tree and unpacked into a scratch root.
if(TARGET larkspin-player)
  add_test(NAME Package.DebHoldsThePlayerTheDemoAndItsDependencies
           COMMAND "${CMAKE_SOURCE_DIR}/tests/packaging/check-deb.sh" "${CMAKE_BINARY_DIR}")
  set_tests_properties(Package.DebHoldsThePlayerTheDemoAndItsDependencies PROPERTIES TIMEOUT 300)
endif()
