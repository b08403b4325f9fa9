// One Zelko programmer on its serial port, driven without widgets: the
// window's buttons and kelvo-tool zelko both start their operations here.
// Each operation runs its checks in the window's order (refusing with the
// window's texts, nothing sent), sends its command line, lets the protocol
// run the exchange, and ends once with a result and a traceability record.
// Everything runs in the thread that owns the session, off its event loop.
#pragma once

#include "platform/serialports.h"
#include "zelko/zelkoimage.h"
#include "zelko/zelkoprotocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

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

struct ZelkoResult
{
    QString operation; // as the record names it: "program", "store", "erase", ...
    bool ok = false;
    QString text;  // "done" or the failure
    QString value; // what was read back: checksum, rolling code, version, EEPROM hex
    QString imageCrc;
    qint64 imageSize = 0;
    qint64 durationMs = 0;
};

class ZelkoSession : public QObject
{
    Q_OBJECT

public:
    explicit ZelkoSession(QObject *parent = nullptr);
    ~ZelkoSession() override;

    // 115200 8N1, read and write. On failure why says what stopped it.
    bool open(const QString &portName, PortOpenFailure *why = nullptr);
    void close();
    bool isOpen() const { return port != nullptr; }
    QString portName() const { return openName; }

    ZelkoProtocol *protocol() const { return zelkoProtocol.get(); }
    // A reply is awaited, or the EEPROM is about to follow a download.
    bool busy() const;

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

    // A chunk from the port (also reached directly by readPort()).
    void handleChunk(const QByteArray &chunk);
    void readPort();
    // The reply timer ran out: nothing is shown and the reply stays
    // awaited; a running operation ends as failed.
    void replyTimedOut();
    // The EEPROM write that follows a download, once its delay is over.
    void eepromDelayOver();
    // The port went away under an exchange: the operation ends as failed.
    void portCut();

    static QString portCutText();
    static QString noReplyText();
    static QString busyText();
    static QString portFailureText(PortOpenFailure failure);

    QTimer *replyTimer() { return &receiveTimer; }
    QTimer *eepromTimer() { return &eepromCmdTimer; }

signals:
    void messageLine(const QString &text, bool stamped);
    void eepromViewText(const QString &text);
    void progressChanged(int percent);
    // A notice that comes later than the start (handshake refused, the
    // EEPROM after a download refused).
    void notice(const QString &text);
    void versionRead(int version, bool byButton);
    // The port failed under us (adapter pulled, bridge gone).
    void portLost();
    void operationEnded(const ZelkoResult &result);
    // A record could not be written; once a process.
    void traceNotice(const QString &text);

private:
    bool begin(const QString &operation, const ZelkoJob &job, ZelkoStart &start);
    ZelkoStart refuse(ZelkoStart start, const QString &text);
    void send(const QString &text, const ZelkoJob &job, ZelkoProtocol::State next,
              ZelkoStart &start);
    bool prepare(const ZelkoJob &job, ZelkoStart &start);
    bool sendEepromCommand(const ZelkoJob &job, QString &failure);
    void onExchangeEnded(bool done, const QString &value);
    void finish(bool ok, const QString &text, const QString &value = QString());
    void record(bool ok, bool refused, const QString &text, qint64 durationMs);
    static QString flag(bool on);

    std::unique_ptr<QSerialPort> port;
    QString openName;
    std::unique_ptr<ZelkoProtocol> zelkoProtocol;
    ZelkoImage::Preparation preparation;
    ZelkoImage::Source source = ZelkoImage::Source::Standard;
    QTimer receiveTimer;
    QTimer eepromCmdTimer;
    QString firmware; // the version the programmer reported, empty until then

    // The operation under way.
    struct Running
    {
        bool active = false;
        bool eepromFollows = false;
        QString operation;
        ZelkoJob job;
        QElapsedTimer clock;
        QString imageName;
        QString imageCrc;
        qint64 imageSize = 0;
        QString burnCount;
        QString rollingCode;
    } running;
};
