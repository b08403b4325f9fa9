// One Zelko programmer on its serial port, driven without widgets: the
// window's buttons and kelvo-tool zelko both start their operations here.
// Each operation runs its checks in the window's order (refusing with the
// window's texts, nothing sent), sends its command line, lets the protocol
// run the exchange, and ends once with a result and a traceability record.
// Everything runs in the thread that owns the session, off its event loop.
#pragma once

#include "platform/serialports.h"
#include "station/session.h"
#include "station/traceseries.h"
#include "zelko/zelkoimage.h"
#include "zelko/zelkoprotocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class ProgrammerLock;
class QSerialPort;

class ZelkoSession : public Station::Session
{
    Q_OBJECT

public:
    // A box of the form that a refused check clears.
    enum class Box { App, Boot, BurnCount, RollingCode };
    Q_ENUM(Box)

    explicit ZelkoSession(QObject *parent = nullptr);
    ~ZelkoSession() override;

    Station::Programmer programmer() const override { return Station::Programmer::Zelko; }
    // The port, and the firmware version once the programmer has told it.
    Station::Identity identity() const override;

    // Program, Store, Erase, Checksum, RollingCode, EepromRead, EepromWrite
    // and Version (asked for by the operator: only shown). Before ended(),
    // a start shows its lines (messageLine), clears boxes (uncheck), shows
    // the image's checksum, then tells a refusal's texts (notice).
    bool start(const Station::Job &job) override;
    // The version read of the update check: its answer is followed by the
    // firmware check (versionRead with byButton false).
    bool startVersionCheck(const Station::Job &job);
    // The operator checks for updates by hand while a version read of the
    // button runs: its answer is followed by the firmware check after all.
    void countVersionReadAsCheck();
    bool operationRunning() const override { return running.active; }
    // Ends the running operation as failed with text (kelvo-tool
    // interrupted); nothing happens when none runs.
    void abandon(const QString &text) override;

    // Takes the programmer's lock, then opens 115200 8N1, read and write,
    // with nothing left in its input. On failure why says what stopped it;
    // lockRefusal() is not empty when another program holds the programmer.
    bool open(const QString &portName, PortOpenFailure *why = nullptr);
    QString lockRefusal() const { return lockText; }
    // An operation under way ends as failed (the operator closed the port).
    void close();
    bool isOpen() const { return port != nullptr; }
    QString portName() const { return openName; }

    // The image a download of job would send, prepared now (the load
    // buttons): its lines, boxes, checksum and notices are told as by start().
    bool prepareImage(const Station::Job &job);
    // Reads an EEPROM file as the model lays it out. bytes gets the 256
    // bytes an EEPROM write sends, text the file's text, message why it was
    // refused (empty when there is nothing to say).
    static bool loadEepromFile(const QString &path, const Production::Model &model,
                               QByteArray *bytes = nullptr, QByteArray *text = nullptr,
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

    static QString portCutText();
    static QString portClosedText();
    static QString noReplyText();
    static QString busyText();
    static QString portFailureText(PortOpenFailure failure);
    // What the operator sees when operation failed, before the reason.
    static QString failureText(Station::Operation operation);
    // The lock that keeps one program on one programmer.
    static QString lockName(const QString &portName);

    QTimer *replyTimer() { return &receiveTimer; }
    QTimer *eepromTimer() { return &eepromCmdTimer; }

signals:
    void messageLine(const QString &text, bool stamped);
    void eepromViewText(const QString &text);
    void versionRead(int version, bool byButton);
    // The port failed under us (adapter pulled, bridge gone): the session
    // has ended what ran and closed it.
    void portLost();
    // A refusal's text for a box, in order.
    void notice(const QString &text);
    void uncheck(ZelkoSession::Box box);
    // The prepared image's CRC as the form shows it: "1A 2B".
    void imageChecksum(const QString &text);

private:
    // What a start has to tell before its end, in the window's order.
    struct Shown
    {
        QStringList lines;
        QList<Box> unchecked;
        QString checksum;
        QStringList notices;
        Station::Failure failure = Station::Failure::None; // why it was refused
    };
    // The operation under way, or the one being checked before it starts.
    struct Running
    {
        enum Phase { Main, EepromAfterDownload, Verify };
        bool active = false;
        Phase phase = Main;
        bool eepromFollows = false;
        bool versionByButton = true;
        Station::Job job;
        QElapsedTimer clock;
        int eraseSteps = 0; // the bar's whole; the steps a finished erase sends when known
        bool eraseEndsWhenQuiet = false;
        QString imageName;
        QString imageCrc;
        qint64 imageSize = 0;
        QString burnCount;
        QString rollingCode;
        TraceSeries::Lease lease; // the rolling codes of a store, count 0: none
    };

    bool run(const Station::Job &job, bool versionByButton);
    bool begin(const Station::Job &job, Shown &shown);
    bool refuse(Shown &shown, const QString &text, Station::Failure why);
    bool send(const QString &command, ZelkoProtocol::State next,
              const ZelkoTransfer &transfer = ZelkoTransfer());
    void sendCommand(const QString &command, ZelkoProtocol::State next,
                     const ZelkoTransfer &transfer = ZelkoTransfer());
    void tell(const Shown &shown);
    bool erase();
    bool download(bool online, Shown &shown);
    bool readChecksum();
    bool readRollingCode();
    bool readEeprom(Shown &shown);
    bool writeEeprom(Shown &shown);
    bool readVersion();
    // sending: the download goes out next, so a series' codes are leased.
    bool prepare(const Station::Job &job, Shown &shown, bool sending);
    bool leaseRollingCode(const Station::Job &job, ProductionOptions &options, QString &refusal,
                          Station::Failure &why);
    bool sendEepromCommand(QString &failure, Station::Failure &why);
    void discardInput();
    void onExchangeDone(const QString &value);
    void onExchangeFailed(const QString &reason, const QByteArray &reply);
    void onPortError(int error);
    void dropPort();
    void succeed(const QString &value, const QString &line);
    // value: what was read back all the same (a checksum that differs).
    void fail(const QString &reason, Station::Failure why, const QString &value = QString());
    void report(const Running &op, Station::Outcome outcome, const QString &failure,
                Station::Failure why, const QString &value, const QString &line, bool alert);
    static QString flag(bool on);
    static QString successLineOf(Station::Operation operation);

    std::unique_ptr<QSerialPort> port;
    std::unique_ptr<ProgrammerLock> lock;
    QString lockText;
    QString openName;
    std::unique_ptr<ZelkoProtocol> zelkoProtocol;
    ZelkoImage::Preparation preparation;
    ZelkoTransfer prepared; // the download the last preparation made
    QTimer receiveTimer;
    QTimer eepromCmdTimer;
    QString firmware; // the version the programmer reported, empty until then
    Running running;
    Running attempt;
};
