// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class LogTextView;

// What a screen reader sees of a log's text view: read-only, multi-line text
// with its selection, read a piece at a time from the store (never the whole
// log unless asked for all of it).
class LogTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogTextAccessible(LogTextView *view);

    // Makes LogTextView widgets answer with this interface. Idempotent.
    static void installFactory();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const override;
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const override;
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    LogTextView *view() const;
    // The unit of the given kind holding offset: [start, end) in the log.
    bool unitAt(qsizetype offset, QAccessible::TextBoundaryType type, qsizetype *start, qsizetype *end) const;
};
