# Checks that every file named in FILES holds the sentence PURPOSE: what the program is for and
# what it is not must read the same in README.md and in the manual pages. Line breaks and runs of
# blanks count as one blank, so the files may wrap the sentence where they like.
# Run as: cmake -DPURPOSE=... -DFILES=a|b -P CheckPurpose.cmake
function(collapse_blanks text result)
    string(REGEX REPLACE "[ \t\r\n]+" " " collapsed "${text}")
    set(${result} "${collapsed}" PARENT_SCOPE)
endfunction()

collapse_blanks("${PURPOSE}" purpose)
string(REPLACE "|" ";" files "${FILES}")
set(missing)
foreach(file IN LISTS files)
    file(READ "${file}" content)
    collapse_blanks("${content}" content)
    string(FIND "${content}" "${purpose}" found)
    if(found EQUAL -1)
        list(APPEND missing "${file}")
    endif()
endforeach()
if(missing)
    list(JOIN missing ", " names)
    message(FATAL_ERROR "The sentence on what Tessarin is for differs in: ${names}")
endif()
