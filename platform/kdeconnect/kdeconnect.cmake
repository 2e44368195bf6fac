# SPDX-License-Identifier: MIT
# Android phones through KDE Connect's daemon on the session bus.
target_sources(corvane_platform PRIVATE
    kdeconnect/KdeConnectNames.h
    kdeconnect/KdeConnectRings.cpp kdeconnect/KdeConnectRings.h
    kdeconnect/KdeConnectSource.cpp kdeconnect/KdeConnectSource.h
)
target_include_directories(corvane_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})
