// The Vireo window's touch page: the touch panel embedded in it, entering
// and leaving touch mode through the panel, and the touch test download the
// panel asks for, after which the panel goes back into touch mode. Its
// widgets come from the window's form (the page is promoted there).
#pragma once

#include "pagecontext.h"
#include "touchrules.h"

#include <QMetaObject>
#include <QWidget>

class QTimer;
class TouchLib;

namespace Station {
struct Result;
}

class TouchPage : public QWidget
{
    Q_OBJECT
public:
    explicit TouchPage(QWidget *parent = nullptr);

    // Embeds the panel in the form and gives it the session's touch link.
    void setUp(const VireoPageContext &context);
    TouchLib *panel() const { return touchPanel; }

    struct State
    {
        bool modeActive = false;      // the panel holds the programmer in touch mode
        bool downloadPending = false; // leaving for the touch test download
        bool returnPending = false;   // the touch test download runs; its end returns to the panel
    };
    State state() const { return current; }
    // Tests put the page into a state to see its reactions one at a time.
    void setState(const State &state) { current = state; }
    bool modeActive() const { return current.modeActive; }
    // Anything of the page that holds or will take the programmer.
    bool holdsProgrammer() const;

    // The worker's loop gets going before the touch test download starts;
    // while this wait runs the window counts as busy.
    void setStartWait(int ms) { startWaitMs = ms; }
    bool waitingForStart() const;

    // Refused (and told) while debug printing or, unless returning after
    // the touch test download, while the programmer is busy; waits for a
    // running command's end.
    void enter(bool returning);
    // The question asked before touch mode is left: false when the operator
    // answers No; otherwise the panel has been told to save its parameters.
    bool askToSaveParameters();
    // Leaves touch mode towards code's destination once the operator agreed.
    void leave(uint8_t code);
    // A new programmer: the panel talks to it and touch mode is off.
    void programmerChanged();
    void programmerArrived() { current.modeActive = false; }
    // Nothing new starts on the programmer; touch mode is left.
    void windowClosing();
    // A touch test download's end (not a refused one).
    void downloadEnded(const Station::Result &result);

public slots:
    void touchInOrOutSlot(uint8_t code, bool ok);
    void touchDownLoadFileSlot(const QString &model);

signals:
    void entered();
    // Touch mode was left towards action's page or menu.
    void left(TouchRules::Action action);

private:
    void runDownload();
    void beginDownload();
    bool startDownload();

    VireoPageContext context;
    TouchLib *touchPanel = nullptr; // a child of the form's touchWidget
    State current;
    QString touchModel;
    int startWaitMs = 800;
    QTimer *startWait = nullptr;
    QMetaObject::Connection afterCommand; // enters touch mode once the running command ends
};
