# SPDX-License-Identifier: MIT
corvane_add_test(tst_Bundle SOURCES tst_Bundle.cpp LIBS corvane_platform)
corvane_add_test(tst_CountryCode SOURCES tst_CountryCode.cpp LIBS corvane_platform corvane_testsupport)
