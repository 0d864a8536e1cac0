# Checks that the menu entry and KDE's service menu start Tessarin from the files they are given:
# both take local files (%F) of every kind and folders, and the service menu has its one action.
# desktop-file-validate checks the menu entry's form; it does not know the service menu's.
# Run as: cmake -DENTRY=file.desktop -DSERVICE_MENU=file.desktop -P CheckDesktopEntries.cmake
set(types "inode/directory<sc>application/octet-stream<sc>")
set(failures)

# Every key of the file as a variable <prefix>.<group>.<key>; blanks in group names read "_" and
# semicolons "<sc>", so that neither splits a CMake list.
function(read_keys file prefix)
    file(READ "${file}" content)
    string(REPLACE ";" "<sc>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(group "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\[(.*)\\]$")
            string(REPLACE " " "_" group "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^([A-Za-z0-9-]+)=(.*)$")
            set("${prefix}.${group}.${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

macro(expect prefix group key expected)
    set(name "${prefix}.${group}.${key}")
    if(NOT "${${name}}" STREQUAL "${expected}")
        list(APPEND failures "${prefix}: [${group}] ${key} is '${${name}}', not '${expected}'")
    endif()
endmacro()

read_keys("${ENTRY}" entry)
expect(entry Desktop_Entry Type "Application")
expect(entry Desktop_Entry Exec "tessarin %F")
expect(entry Desktop_Entry MimeType "${types}")

read_keys("${SERVICE_MENU}" menu)
expect(menu Desktop_Entry Type "Service")
expect(menu Desktop_Entry MimeType "${types}")
set(action "${menu.Desktop_Entry.Actions}")
string(REGEX REPLACE "<sc>$" "" action "${action}")
if(action STREQUAL "" OR action MATCHES "<sc>")
    list(APPEND failures "menu: Actions is '${menu.Desktop_Entry.Actions}', not one action")
endif()
expect(menu Desktop_Action_${action} Name "Convert or deconvert with Tessarin")
expect(menu Desktop_Action_${action} Exec "tessarin %F")

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
