// Reaching a window's form objects by their object names, as an operator's
// clicks would.
#pragma once

#include <QAbstractButton>
#include <QtTest>

template <typename T> T *formChild(const QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

inline void clickButton(const QWidget *window, const char *name)
{
    QTest::mouseClick(formChild<QAbstractButton>(window, name), Qt::LeftButton);
}
