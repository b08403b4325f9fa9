// The Zelko (serial programmer) workbench. For now only the way back to the device
// chooser; the pages come with the workbench itself.
#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class Zelko;
}

class Zelko : public QMainWindow
{
    Q_OBJECT

public:
    explicit Zelko(QWidget *parent = nullptr);
    ~Zelko() override;

signals:
    // Asks the device chooser to show itself again.
    void showMainWindow();

private slots:
    void on_pbtDeviceEnum_clicked();

private:
    std::unique_ptr<Ui::Zelko> ui;
};
