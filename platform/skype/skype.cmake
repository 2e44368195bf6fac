# SPDX-License-Identifier: MIT
# Skype's client framework over D-Bus, and the system's sleep and wake.
qt_add_dbus_adaptor(corvane_skype_adaptor_sources
    ${CMAKE_CURRENT_LIST_DIR}/com.Skype.API.Client.xml
    SkypeClientObject.h SkypeClientObject
    SkypeClientAdaptor SkypeClientAdaptor)
target_sources(corvane_platform PRIVATE
    skype/SkypeDBusNames.h
    skype/SkypeDBusTransport.cpp skype/SkypeDBusTransport.h
    skype/SkypeClientObject.cpp skype/SkypeClientObject.h
    skype/com.Skype.API.Client.xml skype/com.Skype.API.xml
    SleepWatcher.cpp SleepWatcher.h
    ${corvane_skype_adaptor_sources}
)
target_include_directories(corvane_platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
