# SPDX-License-Identifier: MIT
target_sources(corvane_platform PRIVATE ScriptRunner.cpp ScriptRunner.h SpawnedProcess.cpp SpawnedProcess.h)
