#include "zelko.h"
#include "ui_zelko.h"

Zelko::Zelko(QWidget *parent) : QMainWindow(parent), ui(new Ui::Zelko)
{
    ui->setupUi(this);
    setWindowTitle(tr("量产烧录器"));
}

Zelko::~Zelko() = default;

void Zelko::on_pbtDeviceEnum_clicked()
{
    // The window stays alive, hidden; the chooser shows it again later.
    close();
    emit showMainWindow();
}
