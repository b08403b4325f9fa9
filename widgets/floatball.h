// The floating progress ball: a small always-on-top round window that shows
// the running operation's progress while the Vireo workbench is minimised;
// a double-click asks the workbench to start another download.
#pragma once

#include <QWidget>

class Floatball : public QWidget
{
    Q_OBJECT

public:
    explicit Floatball(QWidget *parent = nullptr);

    quint32 progressCount() const { return count; }
    double maximum() const { return max; }

    // The number shown before the "%" sign: 0..100, 0 while the maximum is not
    // positive (a total below 256 bytes).
    static int percentText(quint32 count, double maximum);
    // Pie span in 1/16 degree, negative (clockwise); -5760 is a full disk.
    static int spanAngle(quint32 count, double maximum);

signals:
    void fdownloadSignal();

public slots:
    // One progress report; value is unused because the ball counts reports.
    void writePbar(int total, int value);
    // A download asked for by a double-click has started.
    void resetCount();
    void open_menu();
    void aCheckedAction();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    quint32 count = 0;
    double max = 100.0;
    bool pressed = false;
};
