# SPDX-License-Identifier: MIT
# One INTERFACE target carries the flags every target of the project shares.
add_library(corvane_flags INTERFACE)
target_compile_features(corvane_flags INTERFACE cxx_std_20)
target_compile_definitions(corvane_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER
)
target_compile_options(corvane_flags INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${CORVANE_WERROR}>:-Werror>
)

if(CORVANE_SANITIZE OR CORVANE_FUZZ)
    target_compile_definitions(corvane_flags INTERFACE _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
    target_compile_options(corvane_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(corvane_flags INTERFACE -fsanitize=address,undefined)
endif()

# A fuzz build gives every library the fuzzers' coverage instrumentation, so
# that a target can link the subsystem it feeds.
if(CORVANE_FUZZ)
    target_compile_options(corvane_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The Debian hardening flags, as a package build has them (dpkg-buildflags with
# every hardening feature): fortified libc calls, a strong stack protector,
# relocations made read-only and bound at load time. The build type keeps its
# own optimisation and debug information; fortifying needs optimisation, so a
# build without it (the sanitizer tree) leaves that part out.
option(CORVANE_DEBIAN_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
set(CORVANE_FORTIFIED OFF)
if(CORVANE_DEBIAN_HARDENING AND NOT CORVANE_FUZZ)
    find_program(CORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT CORVANE_DPKG_BUILDFLAGS)
        message(STATUS "dpkg-buildflags not found (dpkg-dev): building without the Debian hardening flags")
    else()
        foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        ${CORVANE_DPKG_BUILDFLAGS} --get ${kind}
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(flags UNIX_COMMAND "${flags}")
            set(corvane_debian_${kind} ${flags})
        endforeach()
        list(FILTER corvane_debian_CXXFLAGS EXCLUDE REGEX "^-(O[0-9sgz]?|g[0-9]?|ffile-prefix-map=.*)$")
        if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR CORVANE_SANITIZE)
            list(FILTER corvane_debian_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
        elseif(corvane_debian_CPPFLAGS MATCHES "_FORTIFY_SOURCE")
            set(CORVANE_FORTIFIED ON)
        endif()
        # Stack clash protection, which Debian's next release adds too.
        include(CheckCXXCompilerFlag)
        check_cxx_compiler_flag(-fstack-clash-protection CORVANE_HAS_STACK_CLASH_PROTECTION)
        if(CORVANE_HAS_STACK_CLASH_PROTECTION)
            list(APPEND corvane_debian_CXXFLAGS -fstack-clash-protection)
        endif()
        target_compile_options(corvane_flags INTERFACE ${corvane_debian_CPPFLAGS} ${corvane_debian_CXXFLAGS}
            -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
        target_link_options(corvane_flags INTERFACE ${corvane_debian_LDFLAGS})
    endif()
endif()
