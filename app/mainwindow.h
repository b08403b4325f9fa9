// The device chooser: the first window of the tool. It remembers the default
// programmer type in mianConfig/mianConfig.inf under the working directory
// and hands over to the Vireo or Zelko workbench, which hand back through
// their showMainWindow() signal.
#pragma once

#include <QMainWindow>
#include <memory>

class Vireo;
class Zelko;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The workbenches, null until first opened; each is created once per run.
    Vireo *vireoWindow() const { return vireo.get(); }
    Zelko *zelkoWindow() const { return zelko.get(); }

public slots:
    void showMainWindowSlot();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_pbt_saveState_clicked();

private:
    // Values of "/state/stateChose".
    enum StartDevice { NoDefault = 0, DefaultVireo = 1, DefaultZelko = 2 };

    int readStateChose();
    void writeStateChose(int value);
    void openStartDevice(int value);

    Vireo *vireoWorkbench();
    Zelko *zelkoWorkbench();
    void handOverTo(QMainWindow *workbench);

    std::unique_ptr<Ui::MainWindow> ui;
    // Top-level windows without a parent; kept (hidden) between visits.
    std::unique_ptr<Vireo> vireo;
    std::unique_ptr<Zelko> zelko;
};
