# SPDX-License-Identifier: MIT
corvane_add_test(tst_PropertyList SOURCES tst_PropertyList.cpp LIBS corvane_platform corvane_testsupport)
# Debian's libplist serves as an independent reader and writer to check ours against.
pkg_check_modules(LIBPLIST QUIET IMPORTED_TARGET libplist-2.0)
if(LIBPLIST_FOUND)
    target_link_libraries(tst_PropertyList PRIVATE PkgConfig::LIBPLIST)
    target_compile_definitions(tst_PropertyList PRIVATE CORVANE_HAVE_LIBPLIST)
endif()
corvane_add_test(tst_KeyedArchive SOURCES tst_KeyedArchive.cpp LIBS corvane_platform corvane_testsupport)
