# SPDX-License-Identifier: MIT
# corvane_add_test(<name> SOURCES <files...> LIBS <targets...> [DEPENDS <targets...>]
#                  [ENVIRONMENT <VAR=value...>] [TIMEOUT <seconds>] [LABELS <labels...>])
#
# One QtTest executable, run by CTest with a private HOME, XDG_CONFIG_HOME and
# XDG_DATA_HOME (the test's own folder under the build tree, emptied before each
# run), the C.UTF-8 locale and the offscreen platform. The label "timing" marks
# a suite that waits on time or events: CI runs those in the release tree too,
# so that none comes to depend on the speed of one build.
function(corvane_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;DEPENDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE corvane_flags Qt6::Test ${ARG_LIBS})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home-${name})
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env
            HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
            ${CMAKE_COMMAND} -DHOME=${home} -DEXE=$<TARGET_FILE:${name}> -P ${PROJECT_SOURCE_DIR}/cmake/RunTest.cmake)
    set(env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        ${ARG_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
