# SPDX-License-Identifier: MIT
target_sources(corvane_monitor PRIVATE AppController_lifecycle.cpp)
