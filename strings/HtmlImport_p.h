// SPDX-License-Identifier: MIT
#pragma once

// HTML import for the string library's HTML-to-text operations. Private.

#include <QString>
#include <QTextDocument>

namespace KVE_NSStringAdditions::detail {

// A text document that never loads a resource: images, style sheets and any
// other URL named by the HTML give nothing, so importing untrusted HTML reads
// no file and touches no network. This holds even when the process has set a
// default resource provider for text documents.
class OfflineTextDocument : public QTextDocument
{
public:
    explicit OfflineTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// The plain text of html: tags dropped, entities decoded, paragraph and line
// separators as "\n", object placeholders (images) removed.
QString htmlPlainText(const QString &html);

// True when every unit of text has a Mac OS Roman byte.
bool fitsMacRoman(QStringView text);

} // namespace KVE_NSStringAdditions::detail
