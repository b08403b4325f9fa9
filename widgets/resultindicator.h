// The strip under both workbenches' forms: the last operation's result,
// large enough to read from a step away, and the programmer the window
// drives. It is the window's status bar and the window grows by its height,
// so the form keeps its size and every widget its place. The operator can
// hide the result; the choice is kept in the application settings.
#pragma once

#include <QStatusBar>
#include <QString>

class QFrame;
class QLabel;
class QMainWindow;
class QToolButton;

class ResultIndicator : public QStatusBar
{
    Q_OBJECT

public:
    // Idle: nothing shown (no operation yet, or one runs). Good and Bad are
    // a chip's; Done and Failed any other operation's, so that a read-back
    // never reads as a good chip.
    enum class State { Idle, Good, Bad, Done, Failed };

    // Becomes window's status bar.
    explicit ResultIndicator(QMainWindow *window);

    // An operation's end: chip, whether it programs a chip; failure, what
    // the operator was told when it failed or was refused.
    void showEnd(bool chip, bool ok, const QString &failure);
    void setState(State state, const QString &detail = QString());
    void clear() { setState(State::Idle); }
    State state() const { return current; }

    // Who the window drives, in the window's words; empty: none.
    void setProgrammer(const QString &text);
    // value, or a dash where it is not known.
    static QString orUnknown(const QString &value);

    bool resultShown() const;
    void setResultShown(bool shown);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void keepFormSize(int windowBefore, int stripBefore);

    QMainWindow *window;
    QFrame *panel;
    QLabel *word;
    QLabel *detail;
    QLabel *programmer;
    QToolButton *toggle;
    State current = State::Idle;
};
