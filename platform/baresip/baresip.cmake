# SPDX-License-Identifier: MIT
# The SIP softphone baresip, through its ctrl_tcp module.
target_sources(corvane_platform PRIVATE
    baresip/BaresipSource.cpp baresip/BaresipSource.h
    baresip/NetstringReader.cpp baresip/NetstringReader.h
)
target_include_directories(corvane_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(corvane_platform PUBLIC Qt6::Network)
