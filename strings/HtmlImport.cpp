// SPDX-License-Identifier: MIT
#include "HtmlImport_p.h"

#include <QVariant>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace KVE_NSStringAdditions::detail {

OfflineTextDocument::OfflineTextDocument(QObject *parent)
    : QTextDocument(parent)
{
    // A document without a provider of its own asks the process-wide default one.
    setResourceProvider([](const QUrl &) { return QVariant(); });
}

QVariant OfflineTextDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

QString htmlPlainText(const QString &html)
{
    OfflineTextDocument document;
    document.setHtml(html);
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.remove(QChar::ObjectReplacementCharacter);
    return text.isNull() ? QStringLiteral("") : text;
}

bool fitsMacRoman(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("macintosh", &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    // Preflight only: an overflow of the empty buffer means every unit converted.
    ucnv_fromUChars(converter.get(), nullptr, 0, text.utf16(), int32_t(text.size()), &status);
    return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING;
}

} // namespace KVE_NSStringAdditions::detail
