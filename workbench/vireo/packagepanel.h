// The burn page's configuration package: the production set-up (parameters,
// firmware image, EEPROM text) exported into one file and imported again.
// Its buttons come from the window's form.
#pragma once

#include "pagecontext.h"

#include <QWidget>

class FilePacker;

class PackagePanel : public QWidget
{
    Q_OBJECT
public:
    explicit PackagePanel(QWidget *parent = nullptr);
    void setUp(const VireoPageContext &context);
    // The import of that package, as "导入" imports the one chosen; true
    // when the set-up, firmware and EEPROM data were all taken.
    bool importFrom(const QString &packagePath);

signals:
    void packageImported(const QString &packagePath);

private:
    void exportPackage();
    void importPackage();
    FilePacker &filePacker();

    VireoPageContext c;
    Ui::Vireo *ui = nullptr;
    FilePacker *packer = nullptr; // made on first use, a child of the panel
};
