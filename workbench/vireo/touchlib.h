// The touch-key tuning panel of the touch page. Over the programmer handle
// it is given it moves the programmer into and out of touch mode, and while
// in touch mode it reads the key channels a few times a second and shows
// each one's raw count, baseline, difference and threshold, and whether the
// key is touched. The operator tunes thresholds and sensitivity, saves them
// (writeParamToCfgSlot) and asks for the model's touch test firmware.
//
// Everything runs in the GUI thread; each exchange waits a bounded, short
// time, and a silent programmer is polled less often.
#pragma once

#include "station/touchlink.h"
#include "touchparams.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TouchLib : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PollIntervalMs = 200;
    static constexpr int SilentPollIntervalMs = 1000;
    static constexpr int ModeReplyMs = 500; // enter and leave
    static constexpr int PollReplyMs = 100;

    explicit TouchLib(QWidget *parent = nullptr);
    ~TouchLib() override;

    // The link to the programmer, the station's; it outlives the panel.
    void setLink(Station::TouchLink *touchLink) { link = touchLink; }
    // Another programmer was opened: it has not been put into touch mode.
    void programmerChanged();
    // Code 1: enter touch mode. Reports touchInOrOutSig(code, ok) afterwards.
    void touchLinkIn(unsigned char code);
    // Codes 2..5: leave touch mode. Reports touchInOrOutSig(code, ok) afterwards.
    void ExitTouchLinkOut(unsigned char code);

    bool inTouchMode() const { return touchMode; }
    // Reads the channels once and shows them (the poll timer's step).
    void pollChannels();
    const Station::TouchChannels &lastChannels() const { return shown; }
    QString stateText() const;
    // A text composed in the language shown: kept, and called again after
    // a language switch.
    using Text = std::function<QString()>;
    // A line above the channels that stays until the next download is asked
    // for: how the touch test download ended. Null or empty hides it.
    void showNotice(Text text);
    QString noticeText() const;

    // The file writeParamToCfgSlot writes; the application folder's unless set.
    QString paramFilePath() const { return paramPath; }
    void setParamFilePath(const QString &path);
    TouchParams::Settings parameters() const;

public slots:
    void writeParamToCfgSlot();

signals:
    void touchDownLoadFileSig(QString model);
    void touchInOrOutSig(uint8_t code, bool ok);

protected:
    void changeEvent(QEvent *event) override;

private:
    using Exchange = Station::TouchLink::Exchange;

    static QString whyUnanswered(Exchange sent);
    void report(uint8_t code, bool ok);
    void startPolling();
    void setState(Text text);
    void nameControls();

    void buildRows(int count);
    void showSamples(const Station::TouchChannels &reply);
    void showRow(int row);

    Station::TouchLink *link = nullptr;
    QTimer pollTimer;
    bool touchMode = false;
    Station::TouchChannels shown;
    TouchParams::Settings params;
    QString paramPath;

    QComboBox *modelBox = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *noticeLabel = nullptr;
    QLabel *modelLabel = nullptr;
    Text stateSource;
    Text noticeSource;
    QPushButton *saveButton = nullptr;
    QPushButton *downloadButton = nullptr;
    QTableWidget *table = nullptr;
};
