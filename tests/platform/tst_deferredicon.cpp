#include "platform/gui/DeferredIcon.h"

#include <QApplication>
#include <QStyleOption>
#include <QToolButton>
#include <QtTest>

// A deferred standard icon, made directly or handed out by the programs' style, draws
// what the style's own icon draws, in every size and mode, and a tool button lays it
// out the same before anything is read.
class TestDeferredIcon : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheStyleIcon_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::newRow("open 16") << int(QStyle::SP_DialogOpenButton) << 16 << int(QIcon::Normal);
        QTest::newRow("save 24 disabled") << int(QStyle::SP_DialogSaveButton) << 24 << int(QIcon::Disabled);
        QTest::newRow("help 32") << int(QStyle::SP_DialogHelpButton) << 32 << int(QIcon::Active);
        QTest::newRow("arrow 20") << int(QStyle::SP_ArrowRight) << 20 << int(QIcon::Normal);
    }
    void drawsTheStyleIcon()
    {
        QFETCH(int, which);
        QFETCH(int, size);
        QFETCH(int, mode);
        const auto sp = QStyle::StandardPixmap(which);
        const QIcon own = QApplication::style()->standardIcon(sp);
        DeferringIconStyle style(QApplication::style()->name());
        for (const QIcon &deferred : {DeferredStandardIcon(sp), style.standardIcon(sp)}) {
            QVERIFY(!deferred.isNull());
            const QIcon copy = deferred; // copies share or clone the engine
            QCOMPARE(copy.pixmap(size, QIcon::Mode(mode)).toImage(), own.pixmap(size, QIcon::Mode(mode)).toImage());
            QCOMPARE(deferred.actualSize(QSize(size, size)), own.actualSize(QSize(size, size)));
            QCOMPARE(deferred.availableSizes(), own.availableSizes());
        }
    }

    // Whether an icon is empty decides a widget's layout, and is answered unread.
    void emptyAsTheStyles()
    {
        DeferringIconStyle style(QApplication::style()->name());
        for (int sp = 0; sp < int(QStyle::SP_CustomBase); ++sp) {
            const bool empty = QApplication::style()->standardIcon(QStyle::StandardPixmap(sp)).isNull();
            QCOMPARE(style.standardIcon(QStyle::StandardPixmap(sp)).isNull(), empty);
        }
    }

    // A bar's extension button asks with an option: its direction picks the image.
    void optionDirectionKept()
    {
        const auto sp = QStyle::SP_ToolBarHorizontalExtensionButton;
        QStyleOption rtl;
        rtl.direction = Qt::RightToLeft;
        const QImage own = QApplication::style()->standardIcon(sp, &rtl).pixmap(16).toImage();
        QVERIFY(own != QApplication::style()->standardIcon(sp).pixmap(16).toImage());
        DeferringIconStyle style(QApplication::style()->name());
        QCOMPARE(style.standardIcon(sp, &rtl).pixmap(16).toImage(), own);
    }

    void toolButtonLaysOutAlike()
    {
        QToolButton a, b;
        a.setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton));
        b.setIcon(DeferredStandardIcon(QStyle::SP_DialogOpenButton));
        QCOMPARE(b.sizeHint(), a.sizeHint());
        QCOMPARE(b.grab().toImage(), a.grab().toImage());
    }
};

QTEST_MAIN(TestDeferredIcon)
#include "tst_deferredicon.moc"
