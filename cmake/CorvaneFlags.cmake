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
