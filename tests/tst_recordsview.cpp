// The records view offscreen against the known table of records: the
// figures in its tables for the shift and the day, the chart's hours, a
// search, the CSV export byte for byte (a quoted cell, a formula-looking
// cell), an export that cannot be written, a record written while it
// shows, and its menu entry.
#include "modalcloser.h"
#include "records/csvtable.h"
#include "records/recordsview.h"
#include "recordtable.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Rows come in the order the table holds them, so comparing with a fixed list pins the order as
// well as the text. A cell never given an item reads as an empty string.
QVector<QStringList> cells(const QTableWidget *t)
{
    QVector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

} // namespace

// initTestCase() writes one database for the whole run, while init() makes a fresh view for each
// test. Qt Test runs the slots in the order they stand here, and refreshesOnWrite() leaves its
// extra record in the database, so tests with exact shift figures belong above it.
class TestRecordsView : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<RecordsView> view;
    // The view's clock reads this member, so a test moves time by assigning it. 03:00 on day 1
    // falls in the shift that shiftFigures() expects, 2027-01-04 20:00 to 2027-01-05 08:00.
    QDateTime now = RecordTable::local(1, 3, 0);

    // wait() counts only signals that arrive while its event loop runs, so the refresh has to come
    // after show() has returned.
    void showAndWait()
    {
        QSignalSpy shown(view.get(), &RecordsView::refreshed);
        view->show();
        QVERIFY(shown.wait(10000));
    }

private slots:
    void initTestCase()
    {
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        QVERIFY(RecordTable::write());
    }

    void init()
    {
        view = std::make_unique<RecordsView>();
        view->setClock([this] { return now; });
    }

    void cleanup() { view.reset(); }

    // Each grouping adds up to the last row: 4 + 1 chips by model, 1 + 2 + 2 by programmer, 5 in
    // all. Yield is good over chips, 3 of 5 being 60.0%; a refusal has its own column and is no
    // chip.
    void shiftFigures()
    {
        view->setSpan(RecordsView::Span::Shift);
        showAndWait();
        auto *counts = view->findChild<QTableWidget *>("counts_tableWidget");
        QVERIFY(counts);
        QCOMPARE(cells(counts), (QVector<QStringList>{
                                    {"型号", "M1", "4", "2", "2", "50.0%", "0", "3"},
                                    {"型号", "M2", "1", "1", "0", "100.0%", "1", "0"},
                                    {"下载器", "/dev/ttyUSB0", "1", "1", "0", "100.0%", "1", "0"},
                                    {"下载器", "V1", "2", "1", "1", "50.0%", "0", "1"},
                                    {"下载器", "V2", "2", "1", "1", "50.0%", "0", "2"},
                                    {"合计", "全部", "5", "3", "2", "60.0%", "1", "3"},
                                }));
        QCOMPARE(view->findChild<QLabel *>("total_label")->text(),
                 QString("芯片 5  良品 3  不良 2  良率 60.0%  拒绝 1  回读 3"));
        QCOMPARE(view->findChild<QLabel *>("window_label")->text(),
                 QString("2027-01-04 20:00 – 2027-01-05 08:00"));

        auto *failures = view->findChild<QTableWidget *>("failures_tableWidget");
        // Three failures against two bad chips: the failed eeprom-read is listed here but not
        // counted as a chip above.
        QCOMPARE(failures->rowCount(), 3);
        QCOMPARE(cells(failures).first(),
                 QStringList({"2027-01-05 01:30:00", "V2", "M1", "eeprom-read", "+5V 未检测到"}));

        // Twelve hours; a yield point for each hour that ran chips.
        QtCharts::QChart *chart =
            view->findChild<QtCharts::QChartView *>("hourly_chartView")->chart();
        QtCharts::QBarSeries *bars = nullptr;
        QtCharts::QLineSeries *line = nullptr;
        for (QtCharts::QAbstractSeries *series : chart->series()) {
            bars = bars ? bars : qobject_cast<QtCharts::QBarSeries *>(series);
            line = line ? line : qobject_cast<QtCharts::QLineSeries *>(series);
        }
        QVERIFY(bars && line);
        QtCharts::QBarSet *chips = bars->barSets().first();
        // Bar 0 is the hour from 20:00, bar 5 the one from 01:00. Two failures fall in that hour,
        // but the eeprom-read at 01:30 is no chip, so the bar is 1 and its yield point {5, 0}.
        // Hour 0 ran two chips, one good: {0, 50}.
        QCOMPARE(chips->count(), 12);
        QCOMPARE(chips->at(0), 2.0);
        QCOMPARE(chips->at(5), 1.0);
        QCOMPARE(line->points(), (QVector<QPointF>{{0, 50}, {1, 100}, {4, 100}, {5, 0}}).toList());
    }

    void todayFigures()
    {
        // Set before the view is shown, since its refresh takes the day from the clock.
        now = RecordTable::local(0, 22, 0);
        view->setSpan(RecordsView::Span::Today);
        showAndWait();
        // Put back ahead of the comparison, because a failing QCOMPARE returns at once and later
        // tests share the member.
        now = RecordTable::local(1, 3, 0);
        QCOMPARE(cells(view->findChild<QTableWidget *>("counts_tableWidget")).last(),
                 QStringList({"合计", "全部", "4", "3", "1", "75.0%", "1", "1"}));
    }

    // The failures page exported as shown: BOM, CRLF, the reason with a
    // comma and quotes quoted, the one that starts with + led by an
    // apostrophe.
    void exportFailures()
    {
        view->setSpan(RecordsView::Span::Shift);
        showAndWait();
        view->findChild<QTabWidget *>("records_tabWidget")->setCurrentIndex(1);
        const QString path = dir.filePath("failures.csv");
        QString suggested;
        // The hook is static and outlives the view. A hook that captures locals by reference is
        // valid only inside this function, so the last one set below captures nothing.
        RecordsView::askSaveFile = [&](QWidget *, const QString &name) {
            suggested = name;
            return path;
        };
        view->findChild<QPushButton *>("exportCsv_pBt")->click();
        QVERIFY(suggested.endsWith(".csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The quotes around CRC are doubled inside the quoted cell, so it ends in three: two for
        // the one after CRC, one to close the cell. The +5V cell has no comma and gets only the
        // apostrophe.
        QCOMPARE(file.readAll(),
                 QByteArray("\xEF\xBB\xBF"
                            "时间,下载器,型号,操作,原因\r\n"
                            "2027-01-05 01:30:00,V2,M1,eeprom-read,'+5V 未检测到\r\n"
                            "2027-01-05 01:00:00,V2,M1,program,\"校验失败, \"\"CRC\"\"\"\r\n"
                            "2027-01-04 20:30:00,V1,M1,program,下载握手失败\r\n"));

        // A folder that is not there: told, nothing written.
        const QString nowhere = dir.filePath("none/failures.csv");
        RecordsView::askSaveFile = [&](QWidget *, const QString &) { return nowhere; };
        ModalCloser closer;
        view->findChild<QPushButton *>("exportCsv_pBt")->click();
        QCOMPARE(closer.seen.size(), 1);
        QVERIFY2(closer.seen.first().startsWith("提示|导出失败：" + nowhere),
                 qPrintable(closer.seen.first()));
        QVERIFY(!QFile::exists(nowhere));
        // Cancelled: nothing happens.
        RecordsView::askSaveFile = [](QWidget *, const QString &) { return QString(); };
        view->findChild<QPushButton *>("exportCsv_pBt")->click();
        QCOMPARE(closer.seen.size(), 1);
    }

    // A leading =, - or @ gets the apostrophe, while the = inside x=1 is left alone. A line break
    // forces quotes, and an empty cell stays empty between its commas.
    void formulaCells()
    {
        QCOMPARE(CsvTable::document({{"=1+2", "-3", "@x", "a\nb", "", "x=1"}}),
                 QByteArray("\xEF\xBB\xBF'=1+2,'-3,'@x,\"a\nb\",,x=1\r\n"));
    }

    void search()
    {
        view->setSpan(RecordsView::Span::Shift);
        showAndWait();
        QSignalSpy found(view.get(), &RecordsView::searched);
        // Lower case against the stored AABBCCDD: the match ignores case.
        view->search("aabbccdd");
        QVERIFY(found.wait(10000));
        const QVector<QStringList> rows =
            cells(view->findChild<QTableWidget *>("search_tableWidget"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), QStringList({"2027-01-05 01:00:00", "line-1", "V2", "M1", "program",
                                            "校验失败, \"CRC\"", "", "", "AABBCCDD", "1A2B"}));
        QCOMPARE(view->findChild<QLabel *>("searchStatus_label")->text(), QString("找到 1 条记录"));
    }

    // A record written while the view shows (by this process or any other)
    // is in its figures shortly after.
    void refreshesOnWrite()
    {
        view->setSpan(RecordsView::Span::Shift);
        showAndWait();
        QSignalSpy shown(view.get(), &RecordsView::refreshed);
        // The copy is moved to 02:30 to fall within the shift and counts as one more good chip: 3
        // of 5 becomes 4 of 6, or 66.7%.
        TraceRecord r = RecordTable::records().at(1);
        r.timeUtc = RecordTable::local(1, 2, 30).toUTC();
        r.uid.clear();
        QVERIFY(TraceLog::append(r));
        QVERIFY(shown.wait(10000));
        QCOMPARE(cells(view->findChild<QTableWidget *>("counts_tableWidget")).last(),
                 QStringList({"合计", "全部", "6", "4", "2", "66.7%", "1", "3"}));
    }

    // A store that cannot be read is told in the view, not shown as nothing.
    void unreadable()
    {
        QFile broken(dir.filePath("broken.sqlite"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file needs content: SQLite takes an empty file for a new, empty database, but
        // refuses 2048 bytes without its header.
        broken.write(QByteArray(2048, 'x'));
        broken.close();
        qputenv("KELVO_TRACE_DB", broken.fileName().toLocal8Bit());
        showAndWait();
        // Restored before the checks, as a failing one returns at once and menuEntry() still runs
        // in this process.
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        const QString text = view->findChild<QLabel *>("status_label")->text();
        QVERIFY2(text.startsWith("记录读取失败：" + broken.fileName()), qPrintable(text));
        QCOMPARE(view->findChild<QTableWidget *>("counts_tableWidget")->rowCount(), 0);
    }

    // The workbenches' menu entry opens one view of theirs, a window of its own.
    void menuEntry()
    {
        QWidget workbench;
        // Declared after its parent so that it is destroyed first; otherwise the workbench would
        // delete an object on the stack.
        QMenu menu(&workbench);
        QAction *first = menu.addAction("检查升级");
        QAction *entry = RecordsView::addMenuEntry(&menu, &workbench);
        QCOMPARE(menu.actions().first(), first);
        QCOMPARE(entry->text(), QString("生产记录"));
        entry->trigger();
        entry->trigger();
        const auto views = workbench.findChildren<RecordsView *>();
        QCOMPARE(views.size(), 1);
        QVERIFY(views.first()->isVisible());
        QVERIFY(views.first()->isWindow());
    }
};

QTEST_MAIN(TestRecordsView)
#include "tst_recordsview.moc"
