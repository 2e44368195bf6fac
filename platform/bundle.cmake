# SPDX-License-Identifier: MIT
target_sources(corvane_platform PRIVATE
    Bundle.cpp Bundle.h
    CountryCode.cpp CountryCode.h
)
# The info dictionary, :/Info.plist.
qt_add_resources(corvane_platform "corvane_bundle"
    PREFIX "/"
    BASE resources
    FILES resources/Info.plist
)
