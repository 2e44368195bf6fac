// SPDX-License-Identifier: MIT
#include "LogButton.h"

#include <QPainter>

// Stores an image, an alternate image and a few look flags, and paints a button from them. Each
// setter only records its value and calls update(), so nothing is computed until paintEvent()
// runs; that reads the fields, the palette and isDown() afresh, which lets a palette change or a
// press show without cached state.
LogButton::LogButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void LogButton::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void LogButton::setAlternateImage(const QPixmap &image)
{
    m_alternateImage = image;
    update();
}

void LogButton::setScalesImageProportionally(bool scales)
{
    m_scalesProportionally = scales;
    update();
}

void LogButton::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void LogButton::setTintsImageInDarkPalettes(bool tints)
{
    m_tintsInDark = tints;
    update();
}

QSize LogButton::sizeHint() const
{
    // The hint is the size the button already has, so images and title have no say and whoever
    // places the button must size it.
    return size();
}

void LogButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    const bool pressed = isDown();
    if (m_bordered) {
        painter.fillRect(area, palette().color(pressed ? QPalette::Mid : QPalette::Button));
        painter.setPen(palette().color(QPalette::Dark));
        // A one-pixel outline reaches one pixel past the rectangle's width and height: for a 9 by
        // 11 button, 8 by 10 is passed.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

    const QPixmap &pixmap = pressed && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (!pixmap.isNull()) {
        // Measured in logical pixels: an 18 by 22 pixmap at ratio 2 counts as 9 by 11.
        QSize size = pixmap.size() / pixmap.devicePixelRatio();
        if (m_scalesProportionally || size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(area.center());
        const QColor ink = palette().color(QPalette::ButtonText);
        if (m_tintsInDark && palette().color(QPalette::Button).lightness() < ink.lightness()) {
            // Painting on the copy detaches it, so the stored image keeps its own colours.
            QPixmap tinted = pixmap;
            QPainter tint(&tinted);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), ink);
            tint.end();
            painter.drawPixmap(target, tinted);
        } else {
            painter.drawPixmap(target, pixmap);
        }
        if (pressed && m_alternateImage.isNull())
            painter.fillRect(area, QColor(0, 0, 0, 64));
        return;
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(area, Qt::AlignCenter, text());
    }
}
