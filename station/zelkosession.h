// One Zelko programmer on its serial port, driven without widgets: the
// window's buttons and kelvo-tool zelko both start their operations here.
// Each operation runs its checks in the window's order (refusing with the
// window's texts, nothing sent), sends its command line, lets the protocol
// run the exchange, and ends once with a result and a traceability record.
// Everything runs in the thread that owns the session, off its event loop.
#pragma once

#include "platform/serialports.h"
#include "station/tracelog.h"
#include "zelko/zelkoimage.h"
#include "zelko/zelkoprotocol.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class ProgrammerLock;
class QSerialPort;

// What the Zelko window's form holds when an operation starts.
struct ZelkoJob
{
    int modelIndex = 0; // index of the Zelko model box
    bool iap = false;   // IAP download rather than standard
    bool app = true;    // MCU firmware box
    bool boot = false;  // boot program box
    bool resetRun = false;
    bool eeprom = false;
    bool burnLimit = false;
    QString burnCount;
    bool rollingCode = false;
    QString rollingInit;
    QString rollingStep;
    QString appPath;
    QString bootPath;
    QString eepromPath;
    // After a good store: read the programmer's checksum back and compare it
    // with the image's CRC-16/XMODEM. Not after an online download: what the
    // programmer's checksum covers is only known for the stored image. Not
    // in IAP mode, which has no checksum read.
    bool verify = false;
};

// What starting an operation (or preparing an image) has to show: lines for
// the message view first, then the notices, and option boxes to clear.
struct ZelkoStart
{
    bool started = false;
    QStringList lines;
    QStringList notices;
    bool uncheckApp = false;
    bool uncheckBoot = false;
    bool uncheckBurn = false;
    bool uncheckRolling = false;
    QString checksumText; // "1A 2B" once an image is prepared
};

// How an operation ended, reported once, after its record was written.
struct ZelkoResult
{
    QString operation; // as the record names it: "program", "store", "erase", ...
    bool ok = false;
    bool refused = false; // a check refused it; nothing was sent
    QString text;         // "done" or the failure as the operator sees it
    QString value;        // what was read back: checksum, rolling code, version, EEPROM hex
    QString imageCrc;
    qint64 imageSize = 0;
    qint64 durationMs = 0;
    // The window shows the failure in a box as well (downloads, EEPROM
    // writes, a connection lost under the operation).
    bool alert = false;
    TraceWrite::Where recorded = TraceWrite::Where::Lost; // where its record went
};

Q_DECLARE_METATYPE(ZelkoResult)

class ZelkoSession : public QObject
{
    Q_OBJECT

public:
    explicit ZelkoSession(QObject *parent = nullptr);
    ~ZelkoSession() override;

    // Takes the programmer's lock, then opens 115200 8N1, read and write,
    // with nothing left in its input. On failure why says what stopped it;
    // lockRefusal() is not empty when another program holds the programmer.
    bool open(const QString &portName, PortOpenFailure *why = nullptr);
    QString lockRefusal() const { return lockText; }
    // An operation under way ends as failed (the operator closed the port).
    void close();
    bool isOpen() const { return port != nullptr; }
    QString portName() const { return openName; }

    ZelkoProtocol *protocol() const { return zelkoProtocol.get(); }
    // An operation runs: started and not yet ended.
    bool busy() const;
    bool operationRunning() const { return running.active; }

    ZelkoStart erase(const ZelkoJob &job);
    // online: "program"; otherwise the image and options are stored.
    ZelkoStart download(const ZelkoJob &job, bool online);
    ZelkoStart readChecksum(const ZelkoJob &job);
    ZelkoStart readRollingCode(const ZelkoJob &job);
    ZelkoStart readEeprom(const ZelkoJob &job);
    // The EEPROM update: the box, the model, then the file sent.
    ZelkoStart writeEeprom(const ZelkoJob &job);
    ZelkoStart readVersion(const ZelkoJob &job, bool byButton);

    // The image a download would send, prepared now (the load buttons).
    ZelkoStart prepareImage(const ZelkoJob &job);
    // Loads an EEPROM file into the protocol's data; a refused file leaves
    // them as they were. text gets the file's text, message why it failed.
    bool loadEepromFile(const QString &path, int modelIndex, QByteArray *text = nullptr,
                        QString *message = nullptr);

    // A chunk from the port (also reached directly by readPort()). One that
    // no running operation awaits is shown as unexpected and changes nothing.
    void handleChunk(const QByteArray &chunk);
    void readPort();
    // The reply timer ran out: the running operation ends as failed (an
    // erase of unknown length ends as done once the programmer went quiet
    // after its steps).
    void replyTimedOut();
    // The EEPROM write that follows a download, once its delay is over.
    void eepromDelayOver();
    // The port went away (removed, or failed under us): the running
    // operation ends as failed and the port is closed.
    void portCut();
    // Ends the running operation as failed with text (kelvo-tool
    // interrupted); nothing happens when none runs.
    void abandon(const QString &text);

    static QString portCutText();
    static QString portClosedText();
    static QString noReplyText();
    static QString busyText();
    static QString portFailureText(PortOpenFailure failure);
    // What the operator sees when op failed, before the reason.
    static QString failureText(const QString &operation);
    // The lock that keeps one program on one programmer.
    static QString lockName(const QString &portName);

    QTimer *replyTimer() { return &receiveTimer; }
    QTimer *eepromTimer() { return &eepromCmdTimer; }

signals:
    void messageLine(const QString &text, bool stamped);
    void eepromViewText(const QString &text);
    void progressChanged(int percent);
    void versionRead(int version, bool byButton);
    // The port failed under us (adapter pulled, bridge gone): the session
    // has ended what ran and closed it.
    void portLost();
    // Once per operation started or refused, after its record was written.
    void operationEnded(const ZelkoResult &result);
    // A record could not be written to the database; once a process.
    void traceNotice(const QString &text);

private:
    // The operation under way, or the one being checked before it starts.
    struct Running
    {
        enum Phase { Main, EepromAfterDownload, Verify };
        bool active = false;
        Phase phase = Main;
        bool eepromFollows = false;
        QString operation;
        ZelkoJob job;
        QElapsedTimer clock;
        QString imageName;
        QString imageCrc;
        qint64 imageSize = 0;
        QString burnCount;
        QString rollingCode;
    };

    bool begin(const QString &operation, const ZelkoJob &job, ZelkoStart &start);
    ZelkoStart refuse(ZelkoStart start, const QString &text);
    void send(const QString &text, const ZelkoJob &job, ZelkoProtocol::State next,
              ZelkoStart &start);
    void sendCommand(const QString &text, const ZelkoJob &job, ZelkoProtocol::State next);
    bool prepare(const ZelkoJob &job, ZelkoStart &start);
    bool sendEepromCommand(const ZelkoJob &job, QString &failure);
    void discardInput();
    void onExchangeDone(const QString &value);
    void onExchangeFailed(const QString &reason, const QByteArray &reply);
    void onPortError(int error);
    void dropPort();
    void succeed(const QString &value, const QString &line);
    // value: what was read back all the same (a checksum that differs).
    void fail(const QString &reason, const QString &value = QString());
    void report(const Running &op, bool ok, bool refused, const QString &text, const QString &value,
                const QString &line, bool alert);
    static QString flag(bool on);
    static QString successLineOf(const QString &operation);

    std::unique_ptr<QSerialPort> port;
    std::unique_ptr<ProgrammerLock> lock;
    QString lockText;
    QString openName;
    std::unique_ptr<ZelkoProtocol> zelkoProtocol;
    ZelkoImage::Preparation preparation;
    ZelkoImage::Source source = ZelkoImage::Source::Standard;
    QTimer receiveTimer;
    QTimer eepromCmdTimer;
    QString firmware; // the version the programmer reported, empty until then
    Running running;
    Running attempt;
};
