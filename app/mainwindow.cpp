#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "update/updatesettings.h"
#include "widgets/languagemenu.h"
#include "widgets/workbenchoutput.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include <QDir>
#include <QEvent>
#include <QMenuBar>
#include <QSettings>

namespace {

const char StateKey[] = "/state/stateChose";

// Deliberately the working directory, not the executable's folder.
QString settingsPath()
{
    return QDir::currentPath() + QStringLiteral("/mianConfig/mianConfig.inf");
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("KelvoProgrammer"));
    LanguageMenu::addTo(ui->menubar, this);
    ui->rbt_vireo->setChecked(true);

    openStartDevice(readStateChose());
}

MainWindow::~MainWindow() = default;

int MainWindow::readStateChose()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // A missing key, an empty or a non-numeric text all give 0.
    return settings.value(StateKey).toString().toInt(nullptr, 10);
}

void MainWindow::writeStateChose(int value)
{
    // QSettings creates the folder and the file. A default that is not kept
    // is told: the next start would follow the old one.
    if (UpdateSettings::storeText(settingsPath(), StateKey, QString::number(value)))
        return;
    const int stored = readStateChose();
    ui->chBox_state->setChecked(stored == DefaultVireo || stored == DefaultZelko);
    WorkbenchOutput::showNotice(this, tr("提示"), UpdateSettings::storeFailedText(settingsPath()));
}

void MainWindow::openStartDevice(int value)
{
    switch (value) {
    case DefaultVireo:
        handOverTo(vireoWorkbench());
        break;
    case DefaultZelko:
        ui->rbt_zelko->setChecked(true);
        ui->chBox_state->setChecked(true);
        handOverTo(zelkoWorkbench());
        break;
    default:
        // NoDefault, and any hand-edited value we don't know.
        ui->chBox_state->setChecked(false);
        show();
        break;
    }
}

void MainWindow::on_pbt_saveState_clicked()
{
    if (ui->chBox_state->isChecked()) {
        if (ui->rbt_vireo->isChecked()) {
            writeStateChose(DefaultVireo);
            handOverTo(vireoWorkbench());
        } else if (ui->rbt_zelko->isChecked()) {
            writeStateChose(DefaultZelko);
            handOverTo(zelkoWorkbench());
        } else {
            writeStateChose(NoDefault);
            show();
        }
    } else if (ui->rbt_vireo->isChecked()) {
        writeStateChose(NoDefault);
        handOverTo(vireoWorkbench());
    } else if (ui->rbt_zelko->isChecked()) {
        writeStateChose(NoDefault);
        handOverTo(zelkoWorkbench());
    }
}

// The form's texts in the language now shown, and the title the code sets.
void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setWindowTitle(tr("KelvoProgrammer"));
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::showMainWindowSlot()
{
    show();
}

Vireo *MainWindow::vireoWorkbench()
{
    if (!vireo) {
        vireo.reset(new Vireo(nullptr));
        connect(vireo.get(), &Vireo::showMainWindow, this, &MainWindow::showMainWindowSlot);
        vireo->rememberSetUp();
    }
    return vireo.get();
}

Zelko *MainWindow::zelkoWorkbench()
{
    if (!zelko) {
        zelko.reset(new Zelko(nullptr));
        connect(zelko.get(), &Zelko::showMainWindow, this, &MainWindow::showMainWindowSlot);
        zelko->rememberSetUp();
    }
    return zelko.get();
}

void MainWindow::handOverTo(QMainWindow *workbench)
{
    // Show first, close second: with no visible window in between, Qt would
    // take the chooser's close as the operator closing the last window.
    workbench->show();
    close();
}
