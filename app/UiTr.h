// SPDX-License-Identifier: MIT
#pragma once

#include "UiText.h"

#include <QString>

// uic is run with --tr appUiTr: the texts of the .ui files are keys of the
// "ui" string table, like every other text of the windows.
inline QString appUiTr(const char *sourceText, const char *disambiguation = nullptr)
{
    Q_UNUSED(disambiguation);
    return UiText::lookup(UiText::ui, QString::fromUtf8(sourceText));
}
