#include "touchlib.h"
#include "logging.h"

#include "production/models.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using ReplyState = Station::TouchReplyState;

namespace {

// The order must match the header labels set in the constructor. The difference, threshold and
// sensitivity columns hold cell widgets; the others hold items, so table->item() finds something
// only in those.
enum Column {
    KeyColumn,
    RawColumn,
    BaselineColumn,
    DifferenceColumn,
    ThresholdColumn,
    SensitivityColumn,
    StateColumn,
    ColumnCount
};

const uint8_t EnterCode = 1;

QString failureText(ReplyState state)
{
    return state == ReplyState::Refused ? TouchLib::tr("编程器拒绝") : TouchLib::tr("应答格式错误");
}

// Either way the enter request fails, the reason follows the same words.
QString enterFailed(const QString &why)
{
    return TouchLib::tr("进入触摸模式失败：") + why;
}

QString notInTouchMode()
{
    return TouchLib::tr("未进入触摸模式");
}

QString touchModeWithKeys(int keys)
{
    return TouchLib::tr("触摸模式：%1 个按键").arg(keys);
}

QString keyName(int row)
{
    return TouchLib::tr("按键%1").arg(row + 1);
}

} // namespace

TouchLib::TouchLib(QWidget *parent)
    : QWidget(parent), paramPath(TouchParams::filePath(QCoreApplication::applicationDirPath()))
{
    params = TouchParams::load(paramPath);

    modelBox = new QComboBox(this);
    modelBox->setObjectName(QStringLiteral("touchModel_cBox"));
    modelBox->addItems(Production::touchModels());
    modelBox->setCurrentText(params.model);
    stateLabel = new QLabel(this);
    stateLabel->setObjectName(QStringLiteral("touchState_label"));
    saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("touchSave_pBt"));
    downloadButton = new QPushButton(this);
    downloadButton->setObjectName(QStringLiteral("touchDownload_pBt"));
    downloadButton->setEnabled(false);

    auto *bar = new QHBoxLayout;
    modelLabel = new QLabel(this);
    bar->addWidget(modelLabel);
    bar->addWidget(modelBox);
    bar->addSpacing(12);
    bar->addWidget(stateLabel, 1);
    bar->addWidget(saveButton);
    bar->addWidget(downloadButton);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("touchChannels_table"));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(DifferenceColumn, QHeaderView::Stretch);

    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("touchNotice_label"));
    noticeLabel->setStyleSheet(QStringLiteral("color: #C00000;"));
    noticeLabel->setWordWrap(true);
    noticeLabel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(noticeLabel);
    layout->addWidget(table, 1);

    connect(modelBox, &QComboBox::currentTextChanged, this,
            [this](const QString &model) { params.model = model; });
    connect(saveButton, &QPushButton::clicked, this, &TouchLib::writeParamToCfgSlot);
    connect(downloadButton, &QPushButton::clicked, this, [this] {
        showNotice(nullptr);
        emit touchDownLoadFileSig(modelBox->currentText());
    });
    connect(&pollTimer, &QTimer::timeout, this, &TouchLib::pollChannels);

    nameControls();
    buildRows(params.channels.size());
    setState(notInTouchMode);
}

void TouchLib::nameControls()
{
    saveButton->setText(tr("保存参数"));
    downloadButton->setText(tr("下载触摸测试固件"));
    modelLabel->setText(tr("芯片型号："));
    table->setHorizontalHeaderLabels(
        {tr("按键"), tr("原始值"), tr("基线"), tr("差值"), tr("阈值"), tr("灵敏度"), tr("状态")});
}

// Every text of the panel again, the state and the notice composed anew.
void TouchLib::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        nameControls();
        for (int row = 0; row < table->rowCount(); ++row) {
            table->item(row, KeyColumn)->setText(keyName(row));
            showRow(row);
        }
        stateLabel->setText(stateSource ? stateSource() : QString());
        noticeLabel->setText(noticeSource ? noticeSource() : QString());
    }
    QWidget::changeEvent(event);
}

TouchLib::~TouchLib() = default;

void TouchLib::programmerChanged()
{
    pollTimer.stop();
    if (touchMode) {
        touchMode = false;
        downloadButton->setEnabled(false);
        setState(notInTouchMode);
    }
}

// Changes only where the next save goes; the parameters in memory are neither reloaded nor
// written.
void TouchLib::setParamFilePath(const QString &path)
{
    paramPath = path;
}

TouchParams::Settings TouchLib::parameters() const
{
    return params;
}

QString TouchLib::stateText() const
{
    return stateLabel->text();
}

void TouchLib::setState(Text text)
{
    stateSource = std::move(text);
    stateLabel->setText(stateSource());
}

void TouchLib::showNotice(Text text)
{
    noticeSource = std::move(text);
    const QString shown = noticeSource ? noticeSource() : QString();
    noticeLabel->setText(shown);
    noticeLabel->setVisible(!shown.isEmpty());
}

QString TouchLib::noticeText() const
{
    return noticeLabel->text();
}

// --- exchanges --------------------------------------------------------------

// Why an exchange brought no reply to decode.
QString TouchLib::whyUnanswered(Exchange sent)
{
    switch (sent) {
    case Exchange::SendFailed:
        return tr("无法发送，请检查调试器连接");
    case Exchange::Garbled:
        return tr("应答校验错误");
    default:
        return tr("编程器无应答");
    }
}

// The window hears the result once the caller has returned.
void TouchLib::report(uint8_t code, bool ok)
{
    // Queued, so a receiver such as TouchPage::touchInOrOutSlot, which may start a download, does
    // not run inside the mode switch. With the panel as context, the call is dropped if the panel
    // is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, code, ok] { emit touchInOrOutSig(code, ok); }, Qt::QueuedConnection);
}

void TouchLib::startPolling()
{
    pollTimer.start(PollIntervalMs);
}

void TouchLib::touchLinkIn(unsigned char code)
{
    if (code != EnterCode) {
        report(code, false);
        return;
    }
    pollTimer.stop();
    Station::TouchModeReply reply;
    const Exchange sent = link->enter(ModeReplyMs, reply);
    if (sent != Exchange::Answered) {
        setState([sent] { return enterFailed(whyUnanswered(sent)); });
        report(code, false);
        return;
    }
    if (reply.state != ReplyState::Ok) {
        setState([state = reply.state] { return enterFailed(failureText(state)); });
        report(code, false);
        return;
    }
    touchMode = true;
    downloadButton->setEnabled(true);
    params.channels.resize(reply.channels);
    buildRows(reply.channels);
    setState([keys = reply.channels] { return touchModeWithKeys(keys); });
    startPolling();
    report(code, true);
}

// Polling stops before the leave request, so no read of ours is left to
// meet the replies of whatever the programmer does next.
void TouchLib::ExitTouchLinkOut(unsigned char code)
{
    pollTimer.stop();
    bool ok = false;
    if (code >= 2 && code <= 5) {
        Station::TouchModeReply reply;
        ok = link->leave(ModeReplyMs, reply) == Exchange::Answered && reply.state == ReplyState::Ok;
    }
    if (ok) {
        touchMode = false;
        downloadButton->setEnabled(false);
        setState([] { return tr("已退出触摸模式"); });
    } else {
        setState([] { return tr("退出触摸模式失败"); });
        if (touchMode)
            startPolling();
    }
    report(code, ok);
}

void TouchLib::pollChannels()
{
    if (!touchMode)
        return;
    Station::TouchChannels reply;
    const Exchange sent = link->readChannels(PollReplyMs, reply);
    if (sent != Exchange::Answered) {
        setState([sent] { return tr("读取按键：") + whyUnanswered(sent); });
        pollTimer.setInterval(SilentPollIntervalMs);
        return;
    }
    pollTimer.setInterval(PollIntervalMs);
    switch (reply.state) {
    case ReplyState::Ok:
        showSamples(reply);
        setState([keys = reply.count] { return touchModeWithKeys(keys); });
        break;
    case ReplyState::Refused:
        // The programmer is no longer in touch mode (it was reset or replugged).
        pollTimer.stop();
        touchMode = false;
        downloadButton->setEnabled(false);
        setState([] { return tr("编程器已退出触摸模式"); });
        break;
    case ReplyState::Malformed:
        setState([] { return tr("读取按键：应答格式错误"); });
        break;
    }
}

// --- parameters -------------------------------------------------------------

void TouchLib::writeParamToCfgSlot()
{
    if (TouchParams::save(paramPath, params)) {
        setState([path = paramPath] {
            return tr("参数已保存：%1").arg(QDir::toNativeSeparators(path));
        });
        return;
    }
    qCWarning(lcVireo) << "touch parameters not saved:" << paramPath;
    setState(
        [path = paramPath] { return tr("参数保存失败：%1").arg(QDir::toNativeSeparators(path)); });
}

// --- table ------------------------------------------------------------------

void TouchLib::buildRows(int count)
{
    shown = Station::TouchChannels();
    table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        for (int column : {KeyColumn, RawColumn, BaselineColumn, StateColumn}) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
        table->item(row, KeyColumn)->setText(keyName(row));

        auto *bar = new QProgressBar;
        bar->setTextVisible(true);
        table->setCellWidget(row, DifferenceColumn, bar);

        auto *threshold = new QSpinBox;
        threshold->setRange(TouchParams::MinThreshold, TouchParams::MaxThreshold);
        threshold->setValue(params.channels[row].threshold);
        table->setCellWidget(row, ThresholdColumn, threshold);
        connect(threshold, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, row](int value) {
                    params.channels[row].threshold = value;
                    showRow(row);
                });

        auto *sensitivity = new QSpinBox;
        sensitivity->setRange(TouchParams::MinSensitivity, TouchParams::MaxSensitivity);
        sensitivity->setValue(params.channels[row].sensitivity);
        table->setCellWidget(row, SensitivityColumn, sensitivity);
        connect(sensitivity, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, row](int value) { params.channels[row].sensitivity = value; });
        showRow(row);
    }
}

void TouchLib::showSamples(const Station::TouchChannels &reply)
{
    if (reply.count != table->rowCount()) {
        params.channels.resize(reply.count);
        buildRows(reply.count);
    }
    // Must follow buildRows, which clears shown; set earlier, the new reading would be lost and
    // the rows would show dashes.
    shown = reply;
    for (int row = 0; row < reply.count; ++row)
        showRow(row);
}

// The bar runs to twice the threshold, so the threshold sits at its middle.
void TouchLib::showRow(int row)
{
    const TouchParams::Channel &channel = params.channels[row];
    // The unchecked cast relies on buildRows having put a progress bar in this column, so the row
    // must be built first.
    auto *bar = static_cast<QProgressBar *>(table->cellWidget(row, DifferenceColumn));
    bar->setRange(0, 2 * channel.threshold);
    // No sample for this row yet, as after buildRows: dashes replace the values and the empty
    // brush removes the touched colour.
    if (row >= shown.count) {
        bar->setValue(0);
        bar->setFormat(QStringLiteral("—"));
        table->item(row, RawColumn)->setText(QStringLiteral("—"));
        table->item(row, BaselineColumn)->setText(QStringLiteral("—"));
        table->item(row, StateColumn)->setText(QStringLiteral("—"));
        table->item(row, StateColumn)->setBackground(QBrush());
        return;
    }
    const Station::TouchSample &sample = shown.channels[size_t(row)];
    const int difference = sample.difference();
    // QProgressBar ignores a value outside its range and would keep the previous one, hence the
    // clamp. With a threshold of 40 the range is 0 to 80: a difference of 95 fills the bar at 80
    // while its text reads 95, and -5 leaves it empty with the text -5.
    bar->setValue(qBound(0, difference, 2 * channel.threshold));
    bar->setFormat(QString::number(difference));
    table->item(row, RawColumn)->setText(QString::number(sample.raw));
    table->item(row, BaselineColumn)->setText(QString::number(sample.baseline));
    // Decided on the unclamped difference, not on the bar's value.
    const bool down = TouchParams::touched(difference, channel);
    QTableWidgetItem *state = table->item(row, StateColumn);
    state->setText(down ? tr("按下") : tr("松开"));
    state->setBackground(down ? QBrush(QColor(0x4C, 0xAF, 0x50)) : QBrush());
}
