/*
 * Shows the production records on three pages and keeps the figures current while the view is
 * visible. refresh() and search() each hand a read of the store to a pool thread, which leaves its
 * answer in a Handoff box; the watcher's finished signal then has showLoaded() or showFound() fill
 * the tables on the GUI thread. A refresh() asked for during a read is noted in again, and that
 * read's answer is dropped for a new one. poll() decides when to read anew from the store's stamp,
 * the end of the window shown and the age of the last read. exportTo() works from the table on
 * screen, not from the store.
 */
#include "recordsview.h"

#include "csvtable.h"

#include "station/operation.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

using namespace QtCharts;

namespace {

// The store is looked at this often while the view shows; a change is read
// once it has been quiet a moment (a gang writes several records at once).
constexpr int PollMs = 1000;
constexpr int QuietMs = 300;
// A server is written by other stations too, unseen here: read it again
// this often.
constexpr qint64 ServerMs = 15000;

// Its header comes with the view's other texts (retranslate).
QTableWidget *table(const QString &name, QWidget *parent)
{
    auto *t = new QTableWidget(parent);
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The table's columns must be set first, which retranslate() does: cells beyond columnCount() are
// dropped. The table owns the items it is given and deletes those they replace, and setRowCount()
// removes the rows left over from a longer list.
void fill(QTableWidget *t, const QVector<QStringList> &rows)
{
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < t->columnCount(); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    t->resizeColumnsToContents();
}

// Empty when the tally reports no yield, so that callers can choose their own word for it;
// otherwise one decimal, 98.76 giving 98.8%.
QString yieldText(const TraceTally &tally)
{
    double percent = 0;
    return tally.yield(percent) ? QString::number(percent, 'f', 1) + QLatin1Char('%') : QString();
}

QString localTime(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

std::function<QString(QWidget *, const QString &)> RecordsView::askSaveFile =
    [](QWidget *parent, const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, RecordsView::tr("导出CSV"), suggested,
                                            RecordsView::tr("CSV 文件 (*.csv)"));
    };

RecordsView::RecordsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordsView"));
    resize(900, 640);

    spanBox = new QComboBox(this);
    spanBox->setObjectName(QStringLiteral("span_comboBox"));
    // Two blank entries at the indices of Span::Today and Span::Shift. retranslate() only renames
    // entries that exist, and refresh() casts the index back to a Span, so the order here must
    // follow the enum.
    spanBox->addItem(QString());
    spanBox->addItem(QString());
    windowLabel = new QLabel(this);
    windowLabel->setObjectName(QStringLiteral("window_label"));
    totalLabel = new QLabel(this);
    totalLabel->setObjectName(QStringLiteral("total_label"));
    exportButton = new QPushButton(this);
    exportButton->setObjectName(QStringLiteral("exportCsv_pBt"));
    auto *top = new QHBoxLayout;
    top->addWidget(spanBox);
    top->addWidget(windowLabel);
    top->addWidget(totalLabel, 1);
    top->addWidget(exportButton);

    countsTable = table(QStringLiteral("counts_tableWidget"), this);
    chart = new QChart;
    auto *chartView = new QChartView(chart, this);
    chartView->setObjectName(QStringLiteral("hourly_chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(260);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(countsTable);
    split->addWidget(chartView);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    failuresTable = table(QStringLiteral("failures_tableWidget"), this);

    auto *searchPage = new QWidget(this);
    searchEdit = new QLineEdit(searchPage);
    searchEdit->setObjectName(QStringLiteral("search_lineEdit"));
    searchButton = new QPushButton(searchPage);
    searchButton->setObjectName(QStringLiteral("search_pBt"));
    searchTable = table(QStringLiteral("search_tableWidget"), searchPage);
    searchStatus = new QLabel(searchPage);
    searchStatus->setObjectName(QStringLiteral("searchStatus_label"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchEdit, 1);
    searchRow->addWidget(searchButton);
    searchRow->addWidget(searchStatus);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(searchTable);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("records_tabWidget"));
    tabs->addTab(split, QString());
    tabs->addTab(failuresTable, QString());
    tabs->addTab(searchPage, QString());

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status_label"));
    statusLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addWidget(statusLabel);
    // Comes after all the widgets and tabs are made, since it sets texts and column counts on
    // them.
    retranslate();

    pollTimer = new QTimer(this);
    pollTimer->setInterval(PollMs);
    debounce = new QTimer(this);
    // Fires once per start(), and a start() while it waits begins the wait again. As the wait (300
    // ms) is shorter than the poll interval (1000 ms), a store that keeps changing does not put
    // the read off for good.
    debounce->setSingleShot(true);
    debounce->setInterval(QuietMs);
    connect(pollTimer, &QTimer::timeout, this, &RecordsView::poll);
    connect(debounce, &QTimer::timeout, this, &RecordsView::refresh);
    connect(spanBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RecordsView::refresh);
    connect(exportButton, &QPushButton::clicked, this, &RecordsView::exportShown);
    connect(searchButton, &QPushButton::clicked, this, [this] { search(searchEdit->text()); });
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { search(searchEdit->text()); });
    // Runs on the GUI thread, where the watcher lives. The member loaded is replaced only when no
    // read is running, so it is still the box of the read that has just ended.
    connect(&loading, &QFutureWatcher<void>::finished, this,
            [this] { showLoaded(loaded->take()); });
    connect(&finding, &QFutureWatcher<void>::finished, this, [this] { showFound(found->take()); });
}

// A read under way finishes in its thread; it holds nothing of the view.
RecordsView::~RecordsView() = default;

// The view is found by the object name its constructor sets, so the two strings must stay the
// same. Closing the window only hides it, and the next call brings back the same view with its
// page and search text. workbench must not be null.
RecordsView *RecordsView::showFor(QWidget *workbench)
{
    auto *view = workbench->findChild<RecordsView *>(QStringLiteral("RecordsView"),
                                                     Qt::FindDirectChildrenOnly);
    if (!view) {
        view = new RecordsView(workbench);
        // Makes the child a window of its own while workbench still owns and deletes it. Set
        // before show(), because changing a widget's window flags hides it.
        view->setWindowFlag(Qt::Window);
    }
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

namespace {

// Names the menu entry again when the menu's language changes.
class EntryName : public QObject
{
public:
    // The entry is the parent, so the filter is deleted with it, and Qt drops a deleted filter
    // from the menu by itself. name() also gives the entry its first text, as addMenuEntry()
    // creates it blank.
    explicit EntryName(QAction *entry) : QObject(entry), entry(entry) { name(); }
    void name() { entry->setText(RecordsView::tr("生产记录")); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            name();
        // The event is only watched: the menu must still get it to handle the language change
        // itself.
        return false;
    }

private:
    QAction *entry;
};

} // namespace

QAction *RecordsView::addMenuEntry(QMenu *menu, QWidget *workbench)
{
    menu->addSeparator();
    QAction *entry = menu->addAction(QString());
    entry->setObjectName(QStringLiteral("records_action"));
    menu->installEventFilter(new EntryName(entry));
    // workbench is the context object as well as the captured pointer, so the connection ends with
    // it and the lambda cannot run on a deleted window.
    connect(entry, &QAction::triggered, workbench, [workbench] { showFor(workbench); });
    return entry;
}

// Besides the texts, this fixes how many columns each table has. The header lists must keep the
// order in which showLoaded() and showFound() append their cells; a column added in one place has
// to be added in the other.
void RecordsView::retranslate()
{
    setWindowTitle(tr("生产记录"));
    spanBox->setItemText(int(Span::Today), tr("今日"));
    spanBox->setItemText(int(Span::Shift), tr("本班次"));
    exportButton->setText(tr("导出CSV"));
    const QStringList counts = {tr("类别"), tr("名称"), tr("芯片"), tr("良品"),
                                tr("不良"), tr("良率"), tr("拒绝"), tr("回读")};
    countsTable->setColumnCount(counts.size());
    countsTable->setHorizontalHeaderLabels(counts);
    const QStringList failures = {tr("时间"), tr("下载器"), tr("型号"), tr("操作"), tr("原因")};
    failuresTable->setColumnCount(failures.size());
    failuresTable->setHorizontalHeaderLabels(failures);
    searchEdit->setPlaceholderText(tr("滚码、SN或固件CRC"));
    searchButton->setText(tr("查找"));
    const QStringList found = {tr("时间"), tr("工位"), tr("下载器"), tr("型号"), tr("操作"),
                               tr("结果"), tr("滚码"), tr("编码"),   tr("SN"),   tr("固件CRC")};
    searchTable->setColumnCount(found.size());
    searchTable->setHorizontalHeaderLabels(found);
    tabs->setTabText(0, tr("统计"));
    tabs->setTabText(1, tr("最近失败"));
    tabs->setTabText(2, tr("查找"));
}

void RecordsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    retranslate();
    // The figures' own words (the kinds, the chart's names) come with a read.
    refresh();
}

// Starts no read; the new clock counts from the next poll() or refresh(). now must hold a
// callable, since an empty std::function throws when called.
void RecordsView::setClock(std::function<QDateTime()> now)
{
    clock = std::move(now);
}

// The read comes from the box's currentIndexChanged signal, so setting the span already chosen
// reads nothing.
void RecordsView::setSpan(Span span)
{
    spanBox->setCurrentIndex(int(span));
}

void RecordsView::refresh()
{
    if (loading.isRunning()) {
        again = true;
        return;
    }
    again = false;
    // Taken before the read starts. A record written while the read runs then makes the stamp
    // differ at the next poll() and is picked up; a stamp taken afterwards could cover a record
    // the figures lack.
    stamp = TraceSummary::storeStamp();
    lastReadMs = QDateTime::currentMSecsSinceEpoch();
    const QDateTime now = clock();
    const TraceSummary::Window window = Span(spanBox->currentIndex()) == Span::Shift
                                            ? TraceSummary::shift(now, TraceSummary::shiftStarts())
                                            : TraceSummary::today(now);
    until = window.until;
    // Each read gets a fresh box, shared by the view and the job. The job captures the box and the
    // window but not this, which is what lets the view be destroyed while it runs.
    loaded = std::make_shared<Handoff<Loaded>>();
    loading.setFuture(QtConcurrent::run([window, box = loaded] {
        Loaded read;
        read.ok = TraceSummary::summarize(window, LastFailures, read.summary, read.error);
        // Locked only to store the answer: the slow read is already done, so take() never waits
        // for it.
        std::lock_guard<std::mutex> lock(box->mutex);
        box->value = std::move(read);
    }));
}

void RecordsView::showLoaded(const Loaded &result)
{
    // Something asked for figures during this read, perhaps for the other span, so the answer may
    // be out of date. It is dropped, and refreshed() is emitted only once a later read is shown.
    if (again) {
        refresh();
        return;
    }
    // After a failed read the tables and the chart keep the figures of the last good one; only the
    // status line changes.
    if (!result.ok) {
        statusLabel->setText(tr("记录读取失败：%1").arg(result.error));
        emit refreshed();
        return;
    }
    statusLabel->clear();
    const TraceSummary::Summary &s = result.summary;
    windowLabel->setText(
        QStringLiteral("%1 – %2").arg(s.window.from.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                      s.window.until.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // The yield brings a percent sign of its own into the text, which the later arg() calls scan
    // again. A space follows %4 here; a translation with a digit right after it would turn the two
    // into a new place marker.
    totalLabel->setText(tr("芯片 %1  良品 %2  不良 %3  良率 %4  拒绝 %5  回读 %6")
                            .arg(s.total.chips())
                            .arg(s.total.good)
                            .arg(s.total.failed)
                            .arg(yieldText(s.total).isEmpty() ? tr("无") : yieldText(s.total))
                            .arg(s.total.refused)
                            .arg(s.total.readBacks));
    QVector<QStringList> rows;
    auto add = [&rows](const QString &kind, const QString &name, const TraceTally &t) {
        rows.append({kind, name.isEmpty() ? tr("（无）") : name, QString::number(t.chips()),
                     QString::number(t.good), QString::number(t.failed), yieldText(t),
                     QString::number(t.refused), QString::number(t.readBacks)});
    };
    for (const TraceSummary::Line &line : s.models)
        add(tr("型号"), line.name, line.tally);
    for (const TraceSummary::Line &line : s.programmers)
        add(tr("下载器"), line.name, line.tally);
    add(tr("合计"), tr("全部"), s.total);
    fill(countsTable, rows);

    rows.clear();
    for (const TraceSummary::Failure &f : s.failures)
        rows.append({localTime(f.timeUtc), f.programmer, f.model, f.operation, f.reason});
    fill(failuresTable, rows);
    showChart(s);
    emit refreshed();
}

// Chips per hour as bars on the right axis, the yield of the hours that
// ran chips as a line on the left one.
void RecordsView::showChart(const TraceSummary::Summary &s)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    auto *chips = new QBarSet(tr("芯片/小时"));
    auto *bars = new QBarSeries;
    auto *yield = new QLineSeries;
    yield->setName(tr("良率(%)"));
    yield->setPointsVisible(true); // the hours that ran chips; the line only joins them
    QStringList hours;
    int most = 0;
    for (int h = 0; h < s.hours.size(); ++h) {
        const TraceSummary::Hour &hour = s.hours[h];
        // "14" for 14:00-15:00: a day's 24 labels fit under the bars.
        hours << hour.start.toString(hour.start.time().minute() == 0 ? QStringLiteral("HH")
                                                                     : QStringLiteral("HH:mm"));
        *chips << hour.chips;
        most = qMax(most, hour.chips);
        // An hour without chips has no yield, so it gets no point rather than one at zero, and the
        // division is never by zero. With 48 good of 50 chips the point is at 96. Its x value is
        // the hour's index, which is also its bar's place on the category axis.
        if (hour.chips > 0)
            yield->append(h, 100.0 * hour.good / hour.chips);
    }
    bars->append(chips);
    chart->addSeries(bars);
    chart->addSeries(yield);
    auto *x = new QBarCategoryAxis;
    x->append(hours);
    auto *percent = new QValueAxis;
    percent->setRange(0, 100);
    percent->setLabelFormat(QStringLiteral("%d%%"));
    auto *count = new QValueAxis;
    // Whole chips on the ticks: one a tick up to ten, else nice numbers.
    count->setRange(0, qMax(1, most));
    count->setLabelFormat(QStringLiteral("%d"));
    // A range of 0 to n needs n + 1 ticks to step by one: most = 4 gives five ticks, 0 to 4. With
    // no chips at all the range is 0 to 1 with two ticks, as an axis needs some extent.
    if (most <= 10)
        count->setTickCount(qMax(1, most) + 1);
    else
        count->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    chart->addAxis(count, Qt::AlignRight);
    // Series and axes can be tied together only once both belong to the chart, so this follows the
    // addSeries() and addAxis() calls. Both series share the hours axis, but each has its own
    // vertical scale.
    bars->attachAxis(x);
    bars->attachAxis(count);
    yield->attachAxis(x);
    yield->attachAxis(percent);
}

void RecordsView::search(const QString &text)
{
    // For calls made from code: the field and the page then show what is being searched, as if the
    // operator had typed it.
    searchEdit->setText(text);
    tabs->setCurrentIndex(2);
    // A search reads the whole store: the newest text asked for runs once
    // the one under way has ended.
    if (finding.isRunning()) {
        nextSearch = text;
        return;
    }
    nextSearch.clear();
    found = std::make_shared<Handoff<Found>>();
    finding.setFuture(QtConcurrent::run([text, box = found] {
        Found read;
        read.ok = TraceSummary::search(text, SearchLimit, read.records, read.error);
        std::lock_guard<std::mutex> lock(box->mutex);
        box->value = std::move(read);
    }));
}

void RecordsView::showFound(const Found &result)
{
    if (!nextSearch.isNull()) {
        search(nextSearch);
        return;
    }
    if (!result.ok) {
        searchStatus->setText(tr("记录读取失败：%1").arg(result.error));
        emit searched();
        return;
    }
    QVector<QStringList> rows;
    // A good record shows the word for success, any other its own result text. The SN column takes
    // snWritten; if that is empty and the record is of the serial number operation, it takes value
    // instead.
    for (const TraceRecord &r : result.records)
        rows.append({localTime(r.timeUtc), r.station, r.programmerNamed(), r.model, r.operation,
                     r.ok ? tr("成功") : r.result, r.rollingCode, r.code,
                     r.snWritten.isEmpty() &&
                             r.operation == Station::operationName(Station::Operation::SerialNumber)
                         ? r.value
                         : r.snWritten,
                     r.imageCrc});
    fill(searchTable, rows);
    // The read asks for at most SearchLimit records, so a full 200 means that older matches may
    // have been left out, and the status says so instead of giving a count.
    searchStatus->setText(result.records.size() == SearchLimit
                              ? tr("只显示最近的 %1 条记录").arg(SearchLimit)
                              : tr("找到 %1 条记录").arg(result.records.size()));
    emit searched();
}

void RecordsView::poll()
{
    // System time, as refresh() uses for lastReadMs. The end of the window is compared with
    // clock() instead, so a clock set by setClock() moves the window but not the server interval.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Neither case can be seen from the stamp: the window shown may end without a new record, and
    // a server may be written by others. They are tested first and read at once, without the
    // debounce.
    if (clock() >= until || (!TraceLog::serverUrl().isEmpty() && now - lastReadMs >= ServerMs)) {
        refresh();
        return;
    }
    if (TraceSummary::storeStamp() != stamp)
        debounce->start();
}

// Nothing is polled while the view is hidden, so each show starts with a read to catch up.
void RecordsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    pollTimer->start();
    refresh();
}

void RecordsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    pollTimer->stop();
    // Without this, a change noticed just before hiding would still start a read. A read already
    // running goes on, and its answer is still put into the hidden tables.
    debounce->stop();
}

// The indices follow the order of the addTab() calls in the constructor; moving a page means
// changing them here, in retranslate() and in search().
QTableWidget *RecordsView::shownTable() const
{
    switch (tabs->currentIndex()) {
    case 1:
        return failuresTable;
    case 2:
        return searchTable;
    default:
        return countsTable;
    }
}

void RecordsView::exportShown()
{
    const QString suggested =
        QDir::home().filePath(QStringLiteral("records-%1.csv")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString path = askSaveFile(this, suggested);
    if (!path.isEmpty())
        exportTo(path);
}

// Copies header and cells back out of the widget, so the file has the words, order and language on
// screen.
bool RecordsView::exportTo(const QString &path)
{
    const QTableWidget *t = shownTable();
    QVector<QStringList> rows;
    QStringList header;
    for (int c = 0; c < t->columnCount(); ++c)
        header << t->horizontalHeaderItem(c)->text();
    rows << header;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        // A cell that was never given an item is null; it goes out as an empty field so that the
        // columns after it stay in place.
        for (int c = 0; c < t->columnCount(); ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << row;
    }
    QSaveFile file(path);
    const QByteArray bytes = CsvTable::document(rows);
    // QSaveFile writes to a temporary file and replaces path only in commit(). A failed open, a
    // short write or a failed commit therefore leaves an existing file at path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QMessageBox box(
            QMessageBox::Warning, tr("提示"),
            tr("导出失败：%1\n%2").arg(QDir::toNativeSeparators(path), file.errorString()),
            QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    statusLabel->setText(
        tr("已导出 %1 行到 %2").arg(t->rowCount()).arg(QDir::toNativeSeparators(path)));
    return true;
}
