# SPDX-License-Identifier: MIT
# baresip's ctrl_tcp: the framing, and the source against a stand-in server
# of our own on loopback.
corvane_add_test(tst_NetstringReader SOURCES tst_NetstringReader.cpp LIBS corvane_platform)
corvane_add_test(tst_BaresipSource SOURCES tst_BaresipSource.cpp LIBS corvane_platform corvane_testsupport
    TIMEOUT 600)
