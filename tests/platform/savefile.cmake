# SPDX-License-Identifier: MIT
# Atomic saves on a full disk, through the settings store, the log files and the log view.
corvane_add_test(tst_SaveFile SOURCES tst_SaveFile.cpp
    LIBS corvane_platform corvane_settings corvane_logview corvane_testsupport)
