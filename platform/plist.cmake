# SPDX-License-Identifier: MIT
target_sources(corvane_platform PRIVATE
    PropertyList.cpp PropertyList.h
    PropertyListXml.cpp
    PropertyListBinary.cpp
    PropertyListText.cpp
    PropertyListDate_p.h
    PropertyListNodes_p.h
    KeyedArchive.cpp KeyedArchive.h
)
