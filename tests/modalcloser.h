// Closes every modal box that opens while it lives and remembers what the
// boxes said, as "title|text|informative text".
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
                box->reject();
            }
        });
        timer.start(10);
    }

    QStringList seen;

private:
    QTimer timer;
};
