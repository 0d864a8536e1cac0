# Installs Tessarin as a Linux desktop program (the two programs, the menu entry, the icon, the
# AppStream metainfo and the manual pages) and describes the Debian package that CPack builds from
# the same rules: `cpack -G DEB` in the build folder.
include(GNUInstallDirs)

# The application ID is the home page's host reversed, followed by the program's name. The menu
# entry, the metainfo and the icon are named after it, and the window gives it to the desktop so
# that the two are matched; change it here and everything follows.
set(TESSARIN_APP_ID "org.example.tessarin.Tessarin")
# The home page as the menu and package systems show it; the window opens its host itself.
set(TESSARIN_HOMEPAGE "https://tessarin.example.org")
set(TESSARIN_RELEASE_DATE "2026-12-17")
# What the program is for and what it is not; the same words stand in README.md and in both manual
# pages.
set(TESSARIN_PURPOSE
    "Tessarin's conversion hides a file's content from casual eyes and keeps files converted long ago readable. It is not strong encryption, only a byte-shift cipher under a typed code: to protect files against a determined attacker, use a modern encryption tool such as GnuPG.")

target_compile_definitions(tessarin PRIVATE TESSARIN_APP_ID="${TESSARIN_APP_ID}")

install(TARGETS tessarin tessarin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TESSARIN_DESKTOP_ENTRY "${PROJECT_BINARY_DIR}/share/${TESSARIN_APP_ID}.desktop")
set(TESSARIN_METAINFO "${PROJECT_BINARY_DIR}/share/${TESSARIN_APP_ID}.metainfo.xml")
configure_file(resources/tessarin.desktop.in "${TESSARIN_DESKTOP_ENTRY}" @ONLY)
configure_file(resources/tessarin.metainfo.xml.in "${TESSARIN_METAINFO}" @ONLY)
install(FILES "${TESSARIN_DESKTOP_ENTRY}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${TESSARIN_METAINFO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Dolphin's right-click action. Only the program's own entries are installed: never a
# mimeapps.list, so the desktop's default applications stay as they are.
set(TESSARIN_SERVICE_MENU "${PROJECT_BINARY_DIR}/share/servicemenus/${TESSARIN_APP_ID}.desktop")
configure_file(resources/tessarin.servicemenu.desktop.in "${TESSARIN_SERVICE_MENU}" @ONLY)
install(FILES "${TESSARIN_SERVICE_MENU}" DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)

set(TESSARIN_ICON_THEME ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES resources/icons/tessarin.svg
    DESTINATION ${TESSARIN_ICON_THEME}/scalable/apps
    RENAME ${TESSARIN_APP_ID}.svg)
foreach(size 48 128 256)
    install(FILES resources/icons/tessarin-${size}.png
        DESTINATION ${TESSARIN_ICON_THEME}/${size}x${size}/apps
        RENAME ${TESSARIN_APP_ID}.png)
endforeach()

# Manual pages are installed compressed, as Debian keeps them; -n leaves the name and time out, so
# the same page always gives the same file.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(TESSARIN_MAN_PAGES)
foreach(page tessarin.1 tessarin-cli.1)
    set(compressed "${PROJECT_BINARY_DIR}/share/${page}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND "${GZIP_PROGRAM}" -9 -n -c "${PROJECT_SOURCE_DIR}/doc/${page}" > "${compressed}"
        DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}"
        COMMENT "Compressing the manual page ${page}")
    list(APPEND TESSARIN_MAN_PAGES "${compressed}")
endforeach()
add_custom_target(tessarin_man_pages ALL DEPENDS ${TESSARIN_MAN_PAGES})
install(FILES ${TESSARIN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. Its dependencies are read from the installed programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VENDOR "The Tessarin developers")
set(CPACK_PACKAGE_CONTACT "The Tessarin developers <tessarin@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TESSARIN_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert and deconvert files in place under a typed code")
# Debian wants a package description in lines of less than 80 characters. The text is split at
# blanks into a CMake list, so it may hold no semicolon.
function(tessarin_wrap_text text width result)
    string(REPLACE " " ";" words "${text}")
    set(wrapped "")
    set(line "")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line STREQUAL "")
            set(line "${word}")
        elseif(length GREATER width)
            string(APPEND wrapped "${line}\n")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${result} "${wrapped}${line}" PARENT_SCOPE)
endfunction()
tessarin_wrap_text("${TESSARIN_PURPOSE}" 76 TESSARIN_PURPOSE_WRAPPED)
tessarin_wrap_text("Choose one file or one folder, type a code and pick one of three algorithms. Every file is rewritten safely through a temporary file in its own folder and keeps its name. The package holds the window, tessarin, and the terminal program, tessarin-cli, which converts files exactly as the window does."
    76 TESSARIN_USE_WRAPPED)
set(CPACK_PACKAGE_DESCRIPTION "${TESSARIN_PURPOSE_WRAPPED}\n\n${TESSARIN_USE_WRAPPED}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(TESSARIN_TESTS)
    add_test(NAME desktop_entries_take_files
        COMMAND ${CMAKE_COMMAND} "-DENTRY=${TESSARIN_DESKTOP_ENTRY}" "-DSERVICE_MENU=${TESSARIN_SERVICE_MENU}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckDesktopEntries.cmake)
    add_test(NAME desktop_defaults_kept
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/desktop/defaults-kept.sh ${PROJECT_BINARY_DIR} ${TESSARIN_APP_ID})
    add_test(NAME purpose_sentence_everywhere
        COMMAND ${CMAKE_COMMAND} "-DPURPOSE=${TESSARIN_PURPOSE}"
            "-DFILES=${PROJECT_SOURCE_DIR}/README.md|${PROJECT_SOURCE_DIR}/doc/tessarin.1|${PROJECT_SOURCE_DIR}/doc/tessarin-cli.1"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckPurpose.cmake)
endif()
