# SPDX-License-Identifier: MIT
# The ModemManager source against modem-simulator, on a private bus standing
# in for the system bus; the simulator's scenarios read.
corvane_add_test(tst_ModemManagerSource SOURCES tst_ModemManagerSource.cpp
    LIBS corvane_platform corvane_privatebus DEPENDS modem-simulator
    ENVIRONMENT MODEM_SIMULATOR=$<TARGET_FILE:modem-simulator>)
file(GLOB corvane_modem_scenarios ${PROJECT_SOURCE_DIR}/tools/scenarios/modem/*.txt)
add_test(NAME tst_modem_scenarios_parse COMMAND modem-simulator --check ${corvane_modem_scenarios})
