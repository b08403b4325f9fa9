// Configuration package bytes written and read by hand from the byte table,
// apart from the tool's own writer and reader, and a recorder of the package
// warnings.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

namespace packagebytes {

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray string(const QString &text)
{
    QByteArray utf16;
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return be32(quint32(utf16.size())) + utf16;
}

inline QByteArray header(quint32 marker = 0x12345678)
{
    return string(QStringLiteral("MULTIFILEPACK")) + be32(marker);
}

// A section whose length field says length (the content's size by default).
inline QByteArray section(const QString &tag, const QByteArray &content, qint64 length = -1)
{
    return string(tag) + be32(quint32(length < 0 ? content.size() : length)) + content;
}

inline QByteArray package(const QByteArray &ini, const QByteArray &bin, const QByteArray &txt)
{
    return header() + section("INI_FILE", ini) + section("BIN_FILE", bin) +
           section("TXT_FILE", txt);
}

// tag -> content of a well-formed package; empty when the header is wrong.
inline QMap<QString, QByteArray> sections(const QByteArray &bytes)
{
    QMap<QString, QByteArray> found;
    if (!bytes.startsWith(header()))
        return found;
    int at = header().size();
    while (at + 8 <= bytes.size()) {
        const int tagBytes = int(qFromBigEndian<quint32>(bytes.constData() + at));
        QString tag;
        for (int i = 0; i < tagBytes / 2; ++i)
            tag += QChar(qFromBigEndian<quint16>(bytes.constData() + at + 4 + 2 * i));
        at += 4 + tagBytes;
        const int length = int(qFromBigEndian<quint32>(bytes.constData() + at));
        found[tag] = bytes.mid(at + 4, length);
        at += 4 + length;
    }
    return found;
}

// Everything under folder, hidden entries included: each entry's relative
// path with its bytes, a link with its target, a folder as "<folder>".
inline QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray &entry = found[QDir(folder).relativeFilePath(path)];
        if (info.isSymLink())
            entry = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entry = "<folder>";
        else {
            QFile file(path);
            entry = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return found;
}

} // namespace packagebytes

// Records the warnings of the package category while it lives; other
// messages go on as before.
class PackageWarnings
{
public:
    PackageWarnings()
    {
        seen().clear();
        previous() = qInstallMessageHandler(&PackageWarnings::handle);
    }
    ~PackageWarnings() { qInstallMessageHandler(previous()); }
    static QStringList &seen()
    {
        static QStringList messages;
        return messages;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "kelvo.package") == 0)
            seen() << text;
        else if (previous())
            previous()(type, context, text);
    }
};
