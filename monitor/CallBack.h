// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QProcess;

// Calling a caller back: the URI the desktop's handler opens, and whether
// the desktop has a handler for it.
namespace CallBack {

// The URI that calls number back, built only from what a number or an
// address may hold, percent-encoded: "tel:+15555550100" for a dialable
// number (digits, "*" and "#", an optional leading "+"; the separators
// people write are dropped), "sip:alice@example.org:5080" for a SIP address
// (user@host[:port], "sip:" before it or not) whose host is an IP address or
// a host name. Any other text (the "Unknown" placeholder, a name, a Skype id,
// an address with parameters) gives an invalid URL: there is nothing to call.
QUrl uri(const QString &number);

} // namespace CallBack

// Which of the schemes CallBack::uri() gives ("tel", "sip") the desktop has
// a handler for, as `xdg-mime query default x-scheme-handler/<scheme>` says.
// The question is asked in the background (never waited for) and answered
// through changed(); until then, and without xdg-mime, there is none.
class CallBackHandlers : public QObject
{
    Q_OBJECT

public:
    // A question still unanswered after this is given up.
    static constexpr int queryTimeoutMs = 5000;

    explicit CallBackHandlers(QObject *parent = nullptr);
    ~CallBackHandlers() override;

    // Asks again (a handler may have been installed meanwhile); a question
    // under way for a scheme is not asked twice.
    void refresh();
    bool hasHandler(const QString &scheme) const { return m_handlers.value(scheme); }
    // The URI for number, when there is one and a handler for it; else invalid.
    QUrl callBackUri(const QString &number) const;
    // Hands url to the desktop's handler (QDesktopServices); false when none took it.
    static bool open(const QUrl &url);

Q_SIGNALS:
    // An answer came.
    void changed();

private:
    void query(const QString &scheme);

    QHash<QString, bool> m_handlers;
    QHash<QString, QProcess *> m_queries;
};
