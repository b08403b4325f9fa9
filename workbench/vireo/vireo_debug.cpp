// The debug assistant page: the receive view fed by the debug print reader,
// its display modes, the byte counter and the page's buttons. The text rules
// live in debugtext, the batching view in debugview.
#include "debugtext.h"
#include "debugview.h"
#include "logging.h"
#include "ui_vireo.h"
#include "vireo.h"
#include "vireotexts.h"

#include <QDateTime>
#include <QLabel>

void Vireo::setUpDebugPage()
{
    auto *notice = new QLabel(ui->groupBox_14);
    notice->setObjectName(QStringLiteral("debugNoticeLabel"));
    notice->setWordWrap(true);
    ui->verticalLayout_13->addWidget(notice);
    debugView = new DebugView(ui->plainTextEditLog, notice, this);
    connect(debugView, &DebugView::flushed, this, [this] {
        if (debugRxTotal != 0)
            ui->rxLineEdit->setText(QString::number(debugRxTotal));
    });
    connect(session.get(), &Station::VireoSession::debugData, this, &Vireo::printfDebugAssistant);
}

void Vireo::printfDebugAssistant(const QByteArray &data, unsigned int count)
{
    // The counter shows when the view takes the block in.
    debugRxTotal += count;
    DebugText::Options options;
    options.hex = ui->rButtonHex->isChecked();
    options.log = ui->cBoxBylog->isChecked();
    options.lineBreak = ui->cBoxByBreak->isChecked();
    // Local time costs a time-zone look-up: only log lines carry it.
    const QDateTime now = options.log ? QDateTime::currentDateTime() : QDateTime();
    debugView->append(DebugText::render(data, count, options, now));
}

void Vireo::on_pbtStartDebug_clicked()
{
    session->startDebugPrinting();
}

void Vireo::on_pbtStopDebug_clicked()
{
    session->stopDebugPrinting();
}

void Vireo::on_pbtClearData_clicked()
{
    debugView->clear();
}

void Vireo::on_pbtClearRxLineEdit_clicked()
{
    debugRxTotal = 0;
    ui->rxLineEdit->clear();
}

// Appends everything received since the last clear, as shown but without
// the view's own line breaks and bound, to a file the operator picks; a
// file that cannot be written is told, and keeps what it held.
void Vireo::on_pbtSave_clicked()
{
    const QString path = chooseFile(QString(), tr("txt(*.txt);;所有文件(*.*)"));
    if (path.isEmpty())
        return;
    const QString error = debugView->saveTo(path);
    if (error.isEmpty())
        return;
    qCWarning(lcVireo) << "Debug text not saved:" << error;
    printMessage(VireoText::saveFailed(error));
}
