#include "widgets/floatball.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

const QColor Green("#56E56C");
// Qt measures pie angles in sixteenths of a degree from three o'clock, so a full turn is 5760 and
// the top is 1440.
constexpr int FullCircle = 360 * 16;
constexpr int TwelveOClock = 90 * 16;
// Where the cursor sits inside the ball after a release.
const QPoint ReleaseOffset(20, 20);

} // namespace

Floatball::Floatball(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &Floatball::open_menu);
    setFixedSize(64, 64);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().width() - 60, 100);
}

int Floatball::percentText(quint32 count, double maximum)
{
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(maximum > 0))
        return 0;
    // Compare before converting: a large count would overflow int.
    const double percent = count / maximum * 100;
    // The fraction is cut off: 2 of 3 reports show 66.
    return percent > 100 ? 100 : int(percent);
}

int Floatball::spanAngle(quint32 count, double maximum)
{
    if (!(maximum > 0))
        return 0;
    // Nothing beyond a full turn can be drawn, and the clamp keeps the value in int range.
    const double span = count / maximum * 16 * -360;
    // For example, 30 of 120 gives -1440, a quarter turn clockwise.
    return span < -FullCircle ? -FullCircle : int(span);
}

void Floatball::writePbar(int total, int value)
{
    Q_UNUSED(value)
    ++count;
    // Integer division drops the remainder: a total of 25600 expects 100 reports, and 1000 expects
    // 3.
    max = total / 256;
    update();
}

void Floatball::open_menu()
{
    QMenu menu(this);
    connect(menu.addAction(tr("退出悬浮球")), &QAction::triggered, this,
            &Floatball::aCheckedAction);
    menu.exec(QCursor::pos());
}

void Floatball::aCheckedAction()
{
    // Only hidden, so reports that still arrive keep counting.
    hide();
}

void Floatball::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // HighQualityAntialiasing is a deprecated no-op in Qt 5.15; Antialiasing covers it.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);

    QColor backdrop("#FFFFFF");
    backdrop.setAlpha(100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop);
    painter.drawEllipse(rect());

    painter.setBrush(Green);
    painter.drawPie(rect(), TwelveOClock, spanAngle(count, max));

    QPen outline(Green);
    outline.setCosmetic(true);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect());

    // 14 + 36 + 14 is the ball's 64 pixels, so this centred disc covers the middle of the pie and
    // leaves a ring.
    const QRect inner(14, 14, 36, 36);
    painter.drawEllipse(inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#FFFFFF"));
    painter.drawEllipse(inner);

    QFont font = painter.font();
    font.setPointSize(16);
    painter.setFont(font);
    painter.setPen(QColor("#333333"));
    // The corners are inclusive: 5 to 58 leaves five pixels free on each side.
    painter.drawText(QRect(QPoint(5, 5), QPoint(width() - 6, height() - 6)), Qt::AlignCenter,
                     QStringLiteral("%1%").arg(percentText(count, max)));
}

void Floatball::mousePressEvent(QMouseEvent *event)
{
    if (rect().contains(event->pos()) && event->button() == Qt::LeftButton)
        pressed = true;
}

void Floatball::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves without a button too, hence the flag. The ball's top-left
    // corner follows the cursor.
    if (pressed && rect().contains(event->pos()))
        move(event->screenPos().toPoint());
}

void Floatball::mouseReleaseEvent(QMouseEvent *event)
{
    // Released at (500, 300), the ball's corner lands at (480, 280), which puts the cursor inside
    // it.
    move(event->screenPos().toPoint() - ReleaseOffset);
    pressed = false;
}

// The count starts again when the workbench accepts the download
// (resetCount): a refused double-click leaves the running one's progress.
void Floatball::mouseDoubleClickEvent(QMouseEvent *)
{
    emit fdownloadSignal();
}

void Floatball::resetCount()
{
    // The maximum is kept, so the ball shows 0% until the next report.
    count = 0;
    update();
}
