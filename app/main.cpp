#include "mainwindow.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/app_icon.svg")));
    // Made before the windows, so it outlives them: a second signal while
    // they are torn down is still only a byte on the socket.
    TerminationSignals terminationSignals;

    // The chooser decides in its constructor whether it or a workbench shows.
    MainWindow chooser;
    return app.exec();
}
