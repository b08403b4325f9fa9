// The burn page: the model and its options, the firmware and EEPROM loaders,
// and the launchers of the programming operations. Its widgets come from the
// window's form; the buttons connect to its slots by name.
#pragma once

#include "pagecontext.h"

#include "production/models.h"
#include "station/vireosession.h"

#include <QString>
#include <QWidget>

class QCheckBox;
struct ImageRead;

class BurnPage : public QWidget
{
    Q_OBJECT
public:
    explicit BurnPage(QWidget *parent = nullptr);
    // verify: the window's "存储后校验" box, read into every job.
    void setUp(const VireoPageContext &context, const QCheckBox *verify);

    // The page's fields as a job of operation.
    Station::Job job(Station::Operation operation = Station::Operation::Program) const;
    const Production::Model &model() const; // of mcuType_cBox
    QString modelName() const { return shownModel; }

    // Loaders: read a file by its name into the session and describe it.
    bool loadFirmware(const QString &path);
    // The firmware file the operator chose (or chose before the restart):
    // refused for a Chinese name, else loaded in place of the last one.
    bool loadChosenFirmware(const QString &path);
    // A firmware taken up again at start-up did not load: the page shows
    // nothing of it.
    void forgetRefusedFirmware();
    // The file is parsed aside and replaces the loaded data only when good.
    bool readEepromFile(const QString &path);
    // Parameter checks: shows its message and returns false on refusal.
    bool packProductionInfo();

    // What the session reports of the page's images and options.
    void showImageRead(const ImageRead &read);
    void showOtherImageRead(const ImageRead &read);
    void showFirmware(const QString &path, const QString &crc);
    void uncheck(Station::OptionBox box);
    void enableBurnControls(bool plainImage);
    void forgetEeprom();
    // The "擦除EEPROM" box clicked.
    void eraseEepromClicked() { on_clear_cBox_clicked(); }
    // The loaded firmware's folder is where the next dialog opens.
    void storeFirmwareFolder() const;

signals:
    // A programmer firmware update from a file has started.
    void firmwareUpdateStarted();
    // The operator's firmware file is loaded.
    void firmwareChosen(const QString &path);

private slots:
    void on_mcuType_cBox_currentTextChanged(const QString &text);
    void on_mcuType_cBox_currentIndexChanged(int index);
    void on_clear_cBox_clicked();
    void on_eeprom_checkBox_clicked();
    void on_loadEepromFile_pBt_clicked();
    void on_loadFirmwareFile_pBt_clicked();
    void on_checkEmpty_pBt_clicked();
    void on_wipe_pBt_clicked();
    void on_onlineDownload_pBt_clicked();
    void on_offLineDownload_pBt_clicked();
    void on_readRollingCode_pBt_clicked();
    void on_readCheckSum_pBt_clicked();
    void on_updataEeprom_pBt_clicked();
    void on_readEeprom_pBt_clicked();
    void on_readFlashBtn_clicked();
    void on_offlineCheckSum_btn_clicked();
    void on_vireoFirmware_pBt_clicked();
    void on_exportDemoBtn_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void start(Station::Operation operation);
    void disableEepromControls();

    VireoPageContext c;
    Ui::Vireo *ui = nullptr;
    const QCheckBox *verifyBox = nullptr;
    QString shownModel = Production::boxNames(Production::ModelBox::VireoBurn).first();
    QString imageWarning; // the last image read's warning line (HEX segments sharing offsets)
};
