# The Windows build until the file layer has its Windows backend: the byte cipher and its tests,
# which need no file, and the command line's own pieces (cli/). fileio/ and the rest of engine/ do
# not compile for Windows yet (POSIX calls in fileio/filelayer_posix.cpp).
add_library(tessarin_cipher STATIC ${PROJECT_SOURCE_DIR}/engine/bytecipher.cpp)
target_include_directories(tessarin_cipher PUBLIC ${PROJECT_SOURCE_DIR})
# The add loop of the cipher must vectorize whatever the build type.
set_source_files_properties(${PROJECT_SOURCE_DIR}/engine/bytecipher.cpp PROPERTIES COMPILE_OPTIONS "-O3")

add_executable(test_bytecipher ${PROJECT_SOURCE_DIR}/tests/engine/test_bytecipher.cpp)
target_link_libraries(test_bytecipher PRIVATE tessarin_cipher GTest::gtest_main)
add_test(NAME bytecipher COMMAND test_bytecipher)
