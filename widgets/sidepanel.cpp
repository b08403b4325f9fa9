/*
 * Slides a panel between two widths by animating its minimum width; the collapsed flag picks the
 * direction, and the window grows or shrinks at once to go with it.
 */
#include "sidepanel.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QScreen>

SidePanel::SidePanel(QWidget *panel, QMainWindow *window)
    : panel(panel), window(window), animation(new QPropertyAnimation(panel, "minimumWidth", window))
{
}

double SidePanel::screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double scale =
        screen ? screen->logicalDotsPerInch() * screen->devicePixelRatio() / 96.0 : 1.0;
    panel->resize(int(panel->width() * scale), int(panel->height() * scale));
    return scale;
}

void SidePanel::toggle()
{
    animation->setDuration(300);
    const double scale = screenScale();
    const double narrow = 30 * scale;
    const double wide = 115 * scale;
    // The direction follows the state before the flip, so isCollapsed changes only after the last
    // test. At scale 1.25 opening runs from 37.5 to 143.75.
    animation->setStartValue(isCollapsed ? narrow : wide);
    animation->setEndValue(isCollapsed ? wide : narrow);
    window->resize(window->width() + (isCollapsed ? 20 : -20), window->height());
    isCollapsed = !isCollapsed;
    animation->setEasingCurve(QEasingCurve::InOutQuart);
    animation->start();
}
