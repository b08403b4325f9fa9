// The records view: today's or the current shift's chips good and failed
// with their yield per model and per programmer, read-backs apart, a chart
// of yield and chips per hour, the last failures, a search by rolling code,
// SN or image CRC, and the table shown exported as CSV. The figures are
// TraceSummary's, read off the GUI thread; the view reads again when the
// store changes (any process writing it) and as the shift turns.
#pragma once

#include "station/tracesummary.h"

#include <QFutureWatcher>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace QtCharts {
class QChart;
}

class RecordsView : public QWidget
{
    Q_OBJECT

public:
    enum class Span { Today = 0, Shift = 1 };

    explicit RecordsView(QWidget *parent = nullptr);
    ~RecordsView() override;

    // The view of workbench, a window of its own made on first use, shown
    // and raised: what the workbenches' menu entry calls.
    static RecordsView *showFor(QWidget *workbench);
    // Adds "生产记录" at the end of menu (after a separator); it opens the
    // view of workbench.
    static QAction *addMenuEntry(QMenu *menu, QWidget *workbench);

    // Where the export goes: asks the operator (a file dialog) by default;
    // an empty answer exports nothing. Tests answer it themselves.
    static std::function<QString(QWidget *parent, const QString &suggested)> askSaveFile;

    // How many of the last failures the view lists, and search hits at most.
    static constexpr int LastFailures = 50;
    static constexpr int SearchLimit = 200;

    void setSpan(Span span);
    // What the view takes as now (the local time); the clock by default.
    void setClock(std::function<QDateTime()> now);
    // Reads the figures again (when a read is under way, once more after it).
    void refresh();
    void search(const QString &text);
    // Writes the table of the current page to path; false with the reason
    // shown when it could not be written.
    bool exportTo(const QString &path);
    // The table the current page shows.
    QTableWidget *shownTable() const;

signals:
    // The figures of a read are shown (or its error).
    void refreshed();
    void searched();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Loaded
    {
        TraceSummary::Summary summary;
        QString error;
        bool ok = false;
    };
    struct Found
    {
        QVector<TraceRecord> records;
        QString error;
        bool ok = false;
    };

    void showLoaded(const Loaded &loaded);
    void showFound(const Found &found);
    void showChart(const TraceSummary::Summary &summary);
    void poll();
    void exportShown();
    // The view's fixed texts, in the language shown.
    void retranslate();

    QComboBox *spanBox;
    QPushButton *exportButton;
    QPushButton *searchButton;
    QLabel *windowLabel;
    QLabel *totalLabel;
    QLabel *statusLabel;
    QLabel *searchStatus;
    QTabWidget *tabs;
    QTableWidget *countsTable;
    QTableWidget *failuresTable;
    QTableWidget *searchTable;
    QLineEdit *searchEdit;
    QtCharts::QChart *chart;
    QTimer *pollTimer;
    QTimer *debounce;
    // A read's answer crosses from the pool's thread under a lock of its
    // own: the future's ordering lives inside Qt, which the thread checker
    // cannot see.
    template <typename T> struct Handoff
    {
        std::mutex mutex;
        T value;
        T take()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return value;
        }
    };
    QFutureWatcher<void> loading;
    QFutureWatcher<void> finding;
    std::shared_ptr<Handoff<Loaded>> loaded;
    std::shared_ptr<Handoff<Found>> found;
    bool again = false;
    QString nextSearch; // null: none waiting
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;
    QByteArray stamp;
    QDateTime until;       // the end of the window shown: the next read is due then
    qint64 lastReadMs = 0; // a server's records are read again now and then
};
