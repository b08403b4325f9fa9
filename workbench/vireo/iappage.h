// The IAP page: the programmer's IAP upgrade of an application, the merge of
// a boot and an application image into a firmware for the burn page, BLX
// files for remote production and the chip's serial number read. Its widgets come from the window's
// form.
#pragma once

#include "pagecontext.h"

#include "station/imagejobs.h"

#include <QByteArray>
#include <QWidget>

namespace Production {
struct Model;
}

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
    quint32 bootLength() const { return quint32(bootImage.size()); }
    quint32 mergeAppLength() const { return quint32(appImage.size()); }

signals:
    // A merge named its file as the burn page's firmware.
    void mergedFirmware();

protected:
    void changeEvent(QEvent *event) override;

private:
    void onAppFileLoad();
    void onBootFileLoad();
    void onMergeAppLoad();
    void onMerge();
    void onBlxSourceLoad();
    void onBrowsePath();
    void onCreateFile();
    void startIap(bool offline);
    bool showRead(const Station::MergeHalf &half);
    void refuseHalf(const Station::MergeHalf &half);
    const Production::Model &mergeBoxModel() const;
    Station::MergeJob mergeJob() const;
    void showMerge(const Station::MergeResult &result);

    VireoPageContext c;
    Ui::Vireo *ui = nullptr;
    // The halves the merge joins; empty until one within its limit is loaded.
    QByteArray bootImage;
    QByteArray appImage;
    int mergeModelIndex = 0;
    QByteArray blxSourceImage; // empty until a source within its limit is loaded
};
