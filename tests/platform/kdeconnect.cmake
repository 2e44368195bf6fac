# SPDX-License-Identifier: MIT
# The KDE Connect source against kdeconnect-simulator on a private session
# bus; the simulator's scenarios read.
corvane_add_test(tst_KdeConnectSource SOURCES tst_KdeConnectSource.cpp
    LIBS corvane_platform corvane_privatebus DEPENDS kdeconnect-simulator
    ENVIRONMENT KDECONNECT_SIMULATOR=$<TARGET_FILE:kdeconnect-simulator>)
file(GLOB corvane_kdeconnect_scenarios ${PROJECT_SOURCE_DIR}/tools/scenarios/kdeconnect/*.txt)
add_test(NAME tst_kdeconnect_scenarios_parse COMMAND kdeconnect-simulator --check ${corvane_kdeconnect_scenarios})
