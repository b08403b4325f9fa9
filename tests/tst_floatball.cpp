// The floating progress ball: window set-up, what the pie and the percentage
// show for a given number of reports, the double-click reset, dragging and
// the context menu.

#include "widgets/floatball.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Drives a small always-on-top progress widget with direct calls and made-up mouse events, then
// checks its counters, its position and pixels of its rendered image. Each test builds its own
// Floatball, so no state passes between them. Progress goes through writePbar(), whose calls are
// counted against a maximum taken from the total; the percentage, the pie's angle and the picture
// all follow from these two numbers. The drag tests send press, moves and release in that order,
// as the ball follows only while the left button is held.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

const QColor Green("#56E56C");

// Points on the ring between the inner disk and the edge, 135° and 225°
// clockwise from 12 o'clock, clear of the text.
const QPoint BottomRight(49, 49);
const QPoint BottomLeft(14, 49);

bool greenAt(const QImage &image, QPoint p)
{
    // The comparison is exact, alpha included. A blended pixel at an antialiased edge would not
    // match, so the sampled points have to lie well inside the coloured area.
    return image.pixelColor(p).rgba() == Green.rgba();
}

// Delivers the event straight to the ball, without moving the real cursor. For a move, button is
// NoButton and buttons holds what is pressed, as Qt does it.
void sendMouse(Floatball &ball, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // Computed from where the ball is now, so the same global point gives another local one after
    // the ball has moved.
    const QPoint local = ball.mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&ball, &event);
}

} // namespace

class TestFloatball : public QObject
{
    Q_OBJECT

private slots:
    void windowSetUp();
    void progress_data();
    void progress();
    void doubleClickResets();
    void drag_data();
    void drag();
    void contextMenuHides();
};

void TestFloatball::windowSetUp()
{
    Floatball ball;
    const Qt::WindowFlags flags = ball.windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(ball.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(ball.hasMouseTracking());
    QCOMPARE(ball.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(ball.contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(ball.minimumSize(), QSize(64, 64));
    QCOMPARE(ball.maximumSize(), QSize(64, 64));
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The ball is 64 wide but placed 60 from the right, so 4 pixels lie past that width. With a
    // width of 1920 it starts at x = 1860.
    QCOMPARE(ball.pos(), QPoint(screenWidth - 60, 100));
    QVERIFY(ball.isHidden());
    QCOMPARE(ball.progressCount(), 0u);
    QCOMPARE(ball.maximum(), 100.0);
}

void TestFloatball::progress_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("reports");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("span");
    QTest::addColumn<bool>("bottomRightFilled");
    QTest::addColumn<bool>("bottomLeftFilled");

    QTest::newRow("no report") << 0 << 0 << 0 << 100.0 << 0 << 0 << false << false;
    // The maximum is the total divided by 256, here 100. Angles are in sixteenths of a degree and
    // negative for clockwise, so half of 5760 is -2880. That is 180°, past the point at 135° but
    // short of the one at 225°.
    QTest::newRow("half") << 25600 << 10 << 50 << 100.0 << 50 << -2880 << true << false;
    QTest::newRow("past the end") << 25600 << 25600 << 120 << 100.0 << 100 << -5760 << true << true;
    // One report of 100 gives -57.6, cut to -57. The value of -7 has no effect.
    QTest::newRow("value ignored") << 25600 << -7 << 1 << 100.0 << 1 << -57 << false << false;
    // 25855 is 100 * 256 + 255; the remainder is dropped before the maximum is stored.
    QTest::newRow("total truncated") << 25855 << 0 << 50 << 100.0 << 50 << -2880 << true << false;
    // Two of three is 66.7 percent, cut to 66 and not rounded up. The angle is 240°, which passes
    // both points.
    QTest::newRow("two thirds") << 768 << 0 << 2 << 3.0 << 66 << -3840 << true << true;
    // The total gives a maximum of 0. Percentage and angle must then be 0 without a division by
    // it.
    QTest::newRow("total below 256") << 255 << 255 << 3 << 0.0 << 0 << 0 << false << false;
    // -1000 / 256 is cut towards zero to -3, not -4. A negative maximum shows no progress.
    QTest::newRow("negative total") << -1000 << 0 << 3 << -3.0 << 0 << 0 << false << false;
}

void TestFloatball::progress()
{
    QFETCH(int, total);
    QFETCH(int, value);
    QFETCH(int, reports);
    QFETCH(double, maximum);
    QFETCH(int, percent);
    QFETCH(int, span);
    QFETCH(bool, bottomRightFilled);
    QFETCH(bool, bottomLeftFilled);

    Floatball ball;
    for (int i = 0; i < reports; ++i)
        ball.writePbar(total, value);

    QCOMPARE(ball.progressCount(), quint32(reports));
    QCOMPARE(ball.maximum(), maximum);
    QCOMPARE(Floatball::percentText(ball.progressCount(), ball.maximum()), percent);
    // Anything past a full turn draws the same full disk.
    QCOMPARE(qMax(Floatball::spanAngle(ball.progressCount(), ball.maximum()), -5760), span);

    const QImage image = ball.grab().toImage();
    // The sample points are in image pixels, so they hold only if the grab is not scaled up for a
    // dense screen.
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(greenAt(image, BottomRight), bottomRightFilled);
    QCOMPARE(greenAt(image, BottomLeft), bottomLeftFilled);
}

void TestFloatball::doubleClickResets()
{
    Floatball ball;
    for (int i = 0; i < 80; ++i)
        ball.writePbar(25600, i * 256);
    QSignalSpy spy(&ball, &Floatball::fdownloadSignal);

    // The workbench resets the count once the download has started: a
    // refused double-click leaves the running download's progress.
    QTest::mouseDClick(&ball, Qt::LeftButton);
    // A double-click consists of several presses and releases but must request one download, and
    // the count of 80 stays until resetCount() is called.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ball.progressCount(), 80u);
    ball.resetCount();

    QCOMPARE(ball.progressCount(), 0u);
    QCOMPARE(ball.maximum(), 100.0);
    QCOMPARE(Floatball::percentText(ball.progressCount(), ball.maximum()), 0);
    QCOMPARE(Floatball::spanAngle(ball.progressCount(), ball.maximum()), 0);
    QVERIFY(!greenAt(ball.grab().toImage(), BottomRight));

    // Counting starts over from there.
    ball.writePbar(25600, 0);
    QCOMPARE(ball.progressCount(), 1u);
}

void TestFloatball::drag_data()
{
    // Storing this type in a test table needs the metatype declaration at the top.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("follows");

    QTest::newRow("left drag") << Qt::LeftButton << 3 << true;
    QTest::newRow("right drag") << Qt::RightButton << 3 << false;
    QTest::newRow("middle drag") << Qt::MiddleButton << 3 << false;
    QTest::newRow("left click") << Qt::LeftButton << 0 << true;
    QTest::newRow("right click") << Qt::RightButton << 0 << false;
}

void TestFloatball::drag()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, moves);
    QFETCH(bool, follows);

    Floatball ball;
    const QPoint start = ball.pos();
    sendMouse(ball, QEvent::MouseButtonPress, start + QPoint(32, 32), button, button);

    QPoint cursor = start + QPoint(32, 32);
    for (int i = 0; i < moves; ++i) {
        cursor += QPoint(10, 5);
        sendMouse(ball, QEvent::MouseMove, cursor, Qt::NoButton, button);
        // The ball's corner jumps to the cursor instead of keeping the grab offset: the first move
        // puts it at start + (42, 37).
        QCOMPARE(ball.pos(), follows ? cursor : start);
    }
    if (follows && moves > 0) {
        // The ball's corner sits under the cursor now, so a move up-left
        // leaves the ball and is not followed.
        const QPoint before = ball.pos();
        sendMouse(ball, QEvent::MouseMove, before - QPoint(3, 3), Qt::NoButton, button);
        QCOMPARE(ball.pos(), before);
    }

    const QPoint releaseAt = start + QPoint(-200, 150);
    sendMouse(ball, QEvent::MouseButtonRelease, releaseAt, button, Qt::NoButton);
    // A release places the ball 20 pixels up and left of the cursor, for the right and middle
    // buttons too and even without a move before it.
    QCOMPARE(ball.pos(), releaseAt - QPoint(20, 20));

    // The drag is over: a plain hover does not carry the ball along.
    sendMouse(ball, QEvent::MouseMove, releaseAt + QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    QCOMPARE(ball.pos(), releaseAt - QPoint(20, 20));
}

void TestFloatball::contextMenuHides()
{
    Floatball ball;
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));

    QStringList entries;
    // The menu blocks inside sendEvent() until it is closed, so the code that operates it has to
    // be queued beforehand and runs in the menu's own event loop.
    QTimer::singleShot(0, [&entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Without an open menu the list stays empty, and the comparison below fails instead of the
        // lambda crashing.
        if (!menu)
            return;
        for (const QAction *action : menu->actions())
            entries << action->text();
        if (!menu->actions().isEmpty())
            menu->actions().first()->trigger();
        // Triggering an action from code does not close the menu. Without this call the test would
        // hang in sendEvent().
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(32, 32));
    QCoreApplication::sendEvent(&ball, &event);

    QCOMPARE(entries, QStringList{QStringLiteral("退出悬浮球")});
    QVERIFY(ball.isHidden());
    // The menu does not outlive its use.
    QVERIFY(ball.findChildren<QMenu *>().isEmpty());
}

// Widgets need a full QApplication, which this macro creates, unlike the guiless variant.
QTEST_MAIN(TestFloatball)
#include "tst_floatball.moc"
