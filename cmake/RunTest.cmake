# SPDX-License-Identifier: MIT
# Gives each test run an empty home folder, then runs the test executable.
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/.config" "${HOME}/.local/share")
execute_process(COMMAND "${EXE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} failed: ${rc}")
endif()
