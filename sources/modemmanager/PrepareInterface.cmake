# SPDX-License-Identifier: MIT
# cmake -DIN=<interface xml> -DOUT=<file> -P PrepareInterface.cmake
#
# Makes one of ModemManager's interface files readable by qdbusxml2cpp 6.4,
# changing nothing on the wire: a{sv} gets its Qt type (QVariantMap), and the
# argument named "new" (a C++ keyword) a name that compiles.
file(READ "${IN}" xml)

# Properties of type a{sv}.
string(REGEX REPLACE
    "(<property name=\"[A-Za-z]+\" type=\"a{sv}\" access=\"[a-z]+\") */>"
    "\\1><annotation name=\"org.qtproject.QtDBus.QtTypeName\" value=\"QVariantMap\"/></property>"
    xml "${xml}")
# Methods whose first input is a{sv} (Voice.CreateCall).
string(REGEX REPLACE
    "(<method name=\"[A-Za-z]+\">[ \n]*<arg name=\"[a-z]+\" type=\"a{sv}\" direction=\"in\" */>)"
    "\\1<annotation name=\"org.qtproject.QtDBus.QtTypeName.In0\" value=\"QVariantMap\"/>"
    xml "${xml}")
string(REPLACE "<arg name=\"new\"" "<arg name=\"newState\"" xml "${xml}")

# Anything of type a{sv} still without its Qt type would stop qdbusxml2cpp
# with a message that does not say why: say it here.
string(REGEX MATCHALL "type=\"a{sv}\"" typed "${xml}")
string(REGEX MATCHALL "QtTypeName[.A-Za-z0-9]*\" value=\"QVariantMap\"" annotated "${xml}")
list(LENGTH typed typed_count)
list(LENGTH annotated annotated_count)
if(NOT typed_count EQUAL annotated_count)
    message(FATAL_ERROR "${IN}: ${typed_count} a{sv} types but ${annotated_count} Qt type names; "
                        "PrepareInterface.cmake needs to learn the new place")
endif()
file(WRITE "${OUT}" "${xml}")
