# SPDX-License-Identifier: MIT
# Phone modems through ModemManager on the system bus. The proxies are made
# from ModemManager's own interface files (Debian's modemmanager-dev), after
# PrepareInterface.cmake has given them what qdbusxml2cpp needs; the
# prepared files also serve tools/modem-simulator.
set(CORVANE_MM_INTERFACES_DIR /usr/share/dbus-1/interfaces CACHE PATH
    "Where ModemManager's D-Bus interface files are (Debian: modemmanager-dev)")
set(CORVANE_MM_PREPARED_DIR ${PROJECT_BINARY_DIR}/dbus-interfaces CACHE INTERNAL "")
foreach(name Call Modem.Voice)
    set(in ${CORVANE_MM_INTERFACES_DIR}/org.freedesktop.ModemManager1.${name}.xml)
    set(out ${CORVANE_MM_PREPARED_DIR}/org.freedesktop.ModemManager1.${name}.xml)
    if(NOT EXISTS ${in})
        message(FATAL_ERROR "${in} is missing: install modemmanager-dev (scripts/install-deps.sh)")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out}
                            -P ${CMAKE_CURRENT_LIST_DIR}/PrepareInterface.cmake
                    RESULT_VARIABLE prepared)
    if(NOT prepared EQUAL 0)
        message(FATAL_ERROR "cannot prepare ${in}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${in} ${CMAKE_CURRENT_LIST_DIR}/PrepareInterface.cmake)
endforeach()

set(mm_call_xml ${CORVANE_MM_PREPARED_DIR}/org.freedesktop.ModemManager1.Call.xml)
set(mm_voice_xml ${CORVANE_MM_PREPARED_DIR}/org.freedesktop.ModemManager1.Modem.Voice.xml)
set_source_files_properties(${mm_call_xml} PROPERTIES CLASSNAME ModemManagerCallProxy NO_NAMESPACE ON)
set_source_files_properties(${mm_voice_xml} PROPERTIES CLASSNAME ModemManagerVoiceProxy NO_NAMESPACE ON)
qt_add_dbus_interface(mm_proxy_sources ${mm_call_xml} ModemManagerCallProxy)
qt_add_dbus_interface(mm_proxy_sources ${mm_voice_xml} ModemManagerVoiceProxy)

target_sources(corvane_platform PRIVATE
    modemmanager/ModemManagerNames.h
    modemmanager/ModemManagerSource.cpp modemmanager/ModemManagerSource.h
    ${mm_proxy_sources}
)
target_include_directories(corvane_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
