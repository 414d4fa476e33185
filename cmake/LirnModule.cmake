# Shared build rules for the host's modules.
#
#   lirn_module(<name> SOURCES ... [DEPS ...])      static library lirn_<name>
#   lirn_test(<name> SOURCES ... [DEPS ...])        GoogleTest executable, registered with CTest
#                                                   (nothing when LIRN_TESTS is off)
#
# Every module sees host/src on its include path, so headers are included as "module/file.hpp".

add_library(lirn_build_flags INTERFACE)
target_compile_options(lirn_build_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
# The test builds (make test) turn every warning into an error; a plain build (make run) keeps
# working on a compiler that warns about something new.
if(LIRN_WERROR)
    target_compile_options(lirn_build_flags INTERFACE -Werror)
endif()
target_include_directories(lirn_build_flags INTERFACE "${CMAKE_SOURCE_DIR}/host/src")
if(LIRN_SANITIZE)
    target_compile_options(lirn_build_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(lirn_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(LIRN_AUTOMATION)
    target_compile_definitions(lirn_build_flags INTERFACE LIRN_AUTOMATION=1)
endif()

function(lirn_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(lirn_${name} STATIC ${ARG_SOURCES})
    target_link_libraries(lirn_${name} PUBLIC lirn_build_flags ${ARG_DEPS})
endfunction()

function(lirn_test name)
    if(NOT LIRN_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE lirn_build_flags ${ARG_DEPS} GTest::gtest GTest::gmock
        GTest::gtest_main)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS unit ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()
