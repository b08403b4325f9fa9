// The left button panel of both workbenches: narrow (30 px) or wide
// (115 px), times the screen's scale, animated.
#pragma once

class QMainWindow;
class QPropertyAnimation;
class QWidget;

class SidePanel
{
public:
    // The animation is parented to window.
    SidePanel(QWidget *panel, QMainWindow *window);

    // logicalDotsPerInch x devicePixelRatio / 96 of the primary screen; the
    // panel is resized by it, as the panel's first layout expects.
    double screenScale();
    // Widens or narrows the panel over 300 ms and the window by 20 px.
    void toggle();
    bool collapsed() const { return isCollapsed; }

private:
    QWidget *panel;
    QMainWindow *window;
    QPropertyAnimation *animation;
    bool isCollapsed = true;
};
