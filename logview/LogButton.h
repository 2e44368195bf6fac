// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QPixmap>

// The tiny buttons beside the log's scroller. Style buttons carry padding that
// would leave no room inside a 9 by 11 frame, so this one paints itself: an
// optional bezel, then the image (the alternate image while pressed), scaled
// to fit, or else the title.
class LogButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LogButton(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    QPixmap alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QPixmap &image);
    // Proportional scaling up or down; otherwise the image is only shrunk.
    bool scalesImageProportionally() const { return m_scalesProportionally; }
    void setScalesImageProportionally(bool scales);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    // In a palette whose buttons are dark, the image is drawn in the button
    // text colour (its alpha as the shape), so that a grey glyph stays seen.
    bool tintsImageInDarkPalettes() const { return m_tintsInDark; }
    void setTintsImageInDarkPalettes(bool tints);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    QPixmap m_alternateImage;
    bool m_scalesProportionally = false;
    bool m_bordered = false;
    bool m_tintsInDark = false;
};
