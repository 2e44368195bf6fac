# SPDX-License-Identifier: MIT
target_sources(corvane_platform PRIVATE
    PropertyList.cpp PropertyList.h
    PropertyListXml.cpp
    PropertyListBinary.cpp
    PropertyListText.cpp
    KeyedArchive.cpp KeyedArchive.h
)
