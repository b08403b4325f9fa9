#include "debugpage.h"
#include "debugtext.h"
#include "debugview.h"
#include "logging.h"
#include "ui_vireo.h"
#include "station/stationtexts.h"

#include "station/vireosession.h"

#include <QDateTime>
#include <QLabel>

DebugPage::DebugPage(QWidget *parent) : QWidget(parent) {}

void DebugPage::setUp(Ui::Vireo &form, Station::VireoSession &session, FileChooser chooseFile)
{
    ui = &form;
    chooser = std::move(chooseFile);
    auto *noticeLabel = new QLabel(ui->groupBox_14);
    noticeLabel->setObjectName(QStringLiteral("debugNoticeLabel"));
    noticeLabel->setWordWrap(true);
    ui->verticalLayout_13->addWidget(noticeLabel);
    view = new DebugView(ui->plainTextEditLog, noticeLabel, this);
    connect(view, &DebugView::flushed, this, [this] {
        if (received != 0)
            ui->rxLineEdit->setText(QString::number(received));
    });
    ui->rButtonAscii->setChecked(true);
    connect(&session, &Station::VireoSession::debugData, this, &DebugPage::printfDebugAssistant);
    connect(ui->pbtStartDebug, &QPushButton::clicked, &session,
            &Station::VireoSession::startDebugPrinting);
    connect(ui->pbtStopDebug, &QPushButton::clicked, &session,
            &Station::VireoSession::stopDebugPrinting);
    connect(ui->pbtClearData, &QPushButton::clicked, view, &DebugView::clear);
    connect(ui->pbtClearRxLineEdit, &QPushButton::clicked, this, &DebugPage::clearCounter);
    connect(ui->pbtSave, &QPushButton::clicked, this, &DebugPage::save);
}

void DebugPage::printfDebugAssistant(const QByteArray &data, unsigned int count)
{
    // The counter shows when the view takes the block in.
    received += count;
    DebugText::Options options;
    options.hex = ui->rButtonHex->isChecked();
    options.log = ui->cBoxBylog->isChecked();
    options.lineBreak = ui->cBoxByBreak->isChecked();
    // Local time costs a time-zone look-up: only log lines carry it.
    const QDateTime now = options.log ? QDateTime::currentDateTime() : QDateTime();
    view->append(DebugText::render(data, count, options, now));
}

void DebugPage::clearCounter()
{
    received = 0;
    ui->rxLineEdit->clear();
}

// Appends everything received since the last clear, as shown but without
// the view's own line breaks and bound, to a file the operator picks; a
// file that cannot be written is told, and keeps what it held.
void DebugPage::save()
{
    const QString path = chooser(tr("txt(*.txt);;所有文件(*.*)"));
    if (path.isEmpty())
        return;
    const QString error = view->saveTo(path);
    if (error.isEmpty())
        return;
    qCWarning(lcVireo) << "Debug text not saved:" << error;
    emit notice(StationText::saveFailed(error));
}
