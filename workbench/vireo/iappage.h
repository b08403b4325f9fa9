// The IAP page: the programmer's IAP upgrade of an application, the merge of
// a boot and an application image into a firmware for the burn page, and BLX
// files for remote production. Its widgets come from the window's form.
#pragma once

#include "pagecontext.h"

#include "production/capacities.h"
#include "production/parameterchecks.h"

#include <QByteArray>
#include <QWidget>

class QCheckBox;

class IapPage : public QWidget
{
    Q_OBJECT
public:
    explicit IapPage(QWidget *parent = nullptr);
    void setUp(const VireoPageContext &context);

    // The loaders behind the page's buttons; each tells its refusal.
    bool loadIapApp(const QString &path);
    bool loadBootFile(const QString &path);
    bool loadMergeApp(const QString &path);
    // The lengths of the halves a merge joins; 0 until one is loaded.
    quint32 bootLength() const { return bootBytes; }
    quint32 mergeAppLength() const { return appBytes; }

signals:
    // A merge named its file as the burn page's firmware.
    void mergedFirmware();

private:
    void onAppFileLoad();
    void onBootFileLoad();
    void onMergeAppLoad();
    void onMerge();
    void mergeImages();
    void onBlxSourceLoad();
    void onBrowsePath();
    void onCreateFile();
    void startIap(bool offline);
    bool loadImage(const QString &path, uint8_t *destination, size_t capacity);
    bool refused(const ParameterChecks::Result &result, QCheckBox *optionBox);
    bool checkBlxBurnCount();
    bool checkSnCode();

    VireoPageContext c;
    Ui::Vireo *ui = nullptr;
    quint32 imageLength = 0; // of the image read last
    // The boot and application images the merge joins.
    QByteArray bootImage = QByteArray(Capacity::Boot, '\0');
    QByteArray appImage = QByteArray(Capacity::App, '\0');
    quint32 bootBytes = 0;
    quint32 appBytes = 0;
    int mergeModelIndex = 0;
    // The BLX source and the values its header takes.
    static constexpr int BlxSourceCapacity = Capacity::BlxSource;
    QByteArray blxSourceImage = QByteArray(BlxSourceCapacity, '\0');
    quint32 blxSourceLength = 0; // 0 until a source within its limit is loaded
    ParameterChecks::Bytes4 burnCount{};
    ParameterChecks::Bytes8 snCode{};
};
