// SPDX-License-Identifier: MIT
// Built with a clear image and its pressed image in the resources, but no save image.
#include "KVE_LoggingScrollView.h"
#include "LogButton.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_KVE_LoggingScrollViewImages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsWithImages();
};

void tst_KVE_LoggingScrollViewImages::buttonsWithImages()
{
    KVE_LoggingScrollView view;
    QVERIFY(KVE_LoggingScrollView::hasButtonImages());

    auto *clear = qobject_cast<LogButton *>(view.clearButton());
    QVERIFY(clear);
    QCOMPARE(clear->text(), u""_s);
    QCOMPARE(clear->image().size(), QSize(18, 22));
    QCOMPARE(clear->alternateImage().size(), QSize(18, 22));
    QVERIFY(clear->scalesImageProportionally());
    QCOMPARE(clear->size(), QSize(9, 11));

    // No image of its own name: neither image nor letter.
    auto *save = qobject_cast<LogButton *>(view.saveButton());
    QVERIFY(save);
    QCOMPARE(save->text(), u""_s);
    QVERIFY(save->image().isNull());
    QCOMPARE(save->toolTip(), u"Save Log..."_s);
}

QTEST_MAIN(tst_KVE_LoggingScrollViewImages)
#include "tst_KVE_LoggingScrollViewImages.moc"
