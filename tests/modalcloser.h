// Closes every modal box that opens while it lives and remembers what the
// boxes said, as "title|text|informative text".
#pragma once

#include <QAbstractButton>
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
                for (QAbstractButton *button : box->buttons()) {
                    if (!answer.isEmpty() && button->text() == answer) {
                        button->click();
                        return;
                    }
                }
                box->reject();
            }
        });
        timer.start(10);
    }

    QStringList seen;
    QString answer; // the caption of the button to press; empty: Escape

private:
    QTimer timer;
};
