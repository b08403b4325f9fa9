#include "vireo.h"
#include "ui_vireo.h"

Vireo::Vireo(QWidget *parent) : QMainWindow(parent), ui(new Ui::Vireo)
{
    ui->setupUi(this);
    setWindowTitle(tr("Vireo烧录软件"));
}

Vireo::~Vireo() = default;

void Vireo::on_pbtDeviceEnum_clicked()
{
    // The window stays alive, hidden; the chooser shows it again later.
    close();
    emit showMainWindow();
}
