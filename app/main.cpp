#include "mainwindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/app_icon.svg")));

    // The chooser decides in its constructor whether it or a workbench shows.
    MainWindow chooser;
    return app.exec();
}
