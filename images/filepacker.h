// The configuration package on disk: three files (the parameter file, the
// firmware image, the EEPROM text) packed into one and unpacked again under
// fixed names. Failures go to the message log only (category
// kelvo.package, warning level); callers tell the operator.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Where unpackFiles puts the sections, and which of them the package held
// whole and were written.
struct UnpackedFiles
{
    QString iniPath; // <folder>/vireo.ini
    QString binPath; // <folder>/DEMO.bin
    QString txtPath; // <folder>/eeprom.txt
    bool iniWritten = false;
    bool binWritten = false;
    bool txtWritten = false;

    bool complete() const { return iniWritten && binWritten && txtWritten; }
};

class FilePacker : public QObject
{
    Q_OBJECT

public:
    explicit FilePacker(QObject *parent = nullptr);

    // Writes the package only when all three files read non-empty; it is
    // built whole and renamed into place, so a failure leaves no file and
    // whatever outputPath held before. The output never replaces an input.
    bool packFiles(const QString &outputPath, const QString &iniPath, const QString &binPath,
                   const QString &txtPath) const;
    // The same with an empty EEPROM text: the set-up of a model without
    // EEPROM, which has none to pack.
    bool packWithoutEeprom(const QString &outputPath, const QString &iniPath,
                           const QString &binPath) const;

    // False for an unreadable, oversized or foreign file (nothing written).
    // Otherwise writes each whole INI/BIN/TXT section into outputFolder and
    // returns true, also when a section was cut short or could not be
    // written: files says what was written.
    bool unpackFiles(const QString &packagePath, const QString &outputFolder,
                     UnpackedFiles &files) const;
    bool unpackFiles(const QString &packagePath, const QString &outputFolder, QString &iniPath,
                     QString &binPath, QString &txtPath) const;

    // The whole regular file, or empty when it cannot be opened or is over
    // Package::InputLimit.
    QByteArray readFileData(const QString &path) const;
    // Never half-written: true when every byte is in place.
    bool writeFileData(const QString &path, const QByteArray &bytes) const;

private:
    bool writePackage(const QString &outputPath, const QByteArray &ini, const QByteArray &bin,
                      const QByteArray &txt, const QStringList &inputs) const;
};
