// The English catalogue against the sources: lupdate's view of every folder
// of the programs, compared with the shipped translations/kelvo_en.ts. A
// text without its English, a Chinese literal that bypasses translation or
// a translation that drops a placeholder fails, named by context and source
// or by file and line. One row a folder, so "tst_translations complete:widgets"
// checks one.
#include "cjktext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <set>

namespace {

struct Location
{
    QString file; // absolute
    int line = 0;
};

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;
    QVector<Location> locations;
};

// An element's text; lupdate writes control characters as <byte value="xd"/>.
QString readText(QXmlStreamReader &xml)
{
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value("value").toString();
            text += QChar(value.startsWith('x') ? value.mid(1).toUShort(nullptr, 16)
                                                : value.toUShort());
            xml.skipCurrentElement();
        } else if (xml.isEndElement()) {
            break;
        }
    }
    return text;
}

// Reads a .ts file; locations are resolved against the file's folder.
QVector<Message> readCatalogue(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return {};
    }
    const QDir base = QFileInfo(path).absoluteDir();
    QVector<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            Message m;
            m.context = context;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("source")) {
                    m.source = readText(xml);
                } else if (xml.name() == QLatin1String("translation")) {
                    m.finished = xml.attributes().value("type").isEmpty();
                    m.translation = readText(xml);
                } else if (xml.name() == QLatin1String("location")) {
                    Location l;
                    l.file = QDir::cleanPath(
                        base.absoluteFilePath(xml.attributes().value("filename").toString()));
                    l.line = xml.attributes().value("line").toInt();
                    m.locations << l;
                    xml.skipCurrentElement();
                } else {
                    xml.skipCurrentElement();
                }
            }
            messages << m;
        }
    }
    if (xml.hasError())
        *error = path + ": " + xml.errorString();
    return messages;
}

QStringList folders()
{
    return QString::fromUtf8(KELVO_TRANSLATED_FOLDERS).split(' ', Qt::SkipEmptyParts);
}

QString sourceDir()
{
    return QStringLiteral(KELVO_SOURCE_DIR);
}

// A string literal of a source file, decoded, with the line it starts on.
struct Literal
{
    int line = 0;
    QString text;
};

QChar unescaped(const QString &code, int *i)
{
    const QChar c = code.at(*i);
    switch (c.toLatin1()) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case '0':
        return QChar(0);
    default:
        return c; // \\ \" \' and the rest as written
    }
}

// The string literals of C++ code with comments and character literals
// skipped; adjacent literals stay separate (lupdate joins them, so each is
// a part of the text it extracted).
QVector<Literal> literals(const QString &code)
{
    QVector<Literal> found;
    int line = 1;
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < n && code.at(i + 1) == '/') {
            while (i < n && code.at(i) != '\n')
                ++i;
            --i;
        } else if (c == '/' && i + 1 < n && code.at(i + 1) == '*') {
            const int end = code.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            line += code.midRef(i, stop - i).count('\n');
            i = stop - 1;
        } else if (c == 'R' && i + 1 < n && code.at(i + 1) == '"') {
            // R"delimiter( ... )delimiter"
            const int open = code.indexOf('(', i + 2);
            const QString close = ')' + code.mid(i + 2, open - i - 2) + '"';
            const int end = code.indexOf(close, open);
            Literal l{line, code.mid(open + 1, end - open - 1)};
            line += l.text.count('\n');
            found << l;
            i = end + close.size() - 1;
        } else if (c == '"') {
            Literal l{line, QString()};
            for (++i; i < n && code.at(i) != '"'; ++i) {
                if (code.at(i) == '\\' && i + 1 < n) {
                    ++i;
                    if (code.at(i) == '\n') {
                        ++line;
                        continue;
                    }
                    l.text += unescaped(code, &i);
                } else {
                    l.text += code.at(i);
                }
            }
            found << l;
        } else if (c == '\'' && (i == 0 || !code.at(i - 1).isLetterOrNumber())) {
            // A character literal; a digit separator (1'000) follows a digit.
            for (++i; i < n && code.at(i) != '\''; ++i)
                if (code.at(i) == '\\')
                    ++i;
        }
    }
    return found;
}

// Chinese literals that are not shown as texts of the tool, so lupdate
// need not see them. Each names its file (from the source folder) and why.
struct Untranslated
{
    const char *file;
    const char *literal;
};
const Untranslated NotShownAsText[] = {
    // The language menu's title and the languages' names read the same in
    // either language, so that an operator finds them whatever is shown.
    {"widgets/languagemenu.h", "语言 / Language"},
    {"widgets/languagemenu.h", "中文"},
    // A diagnostic line of the kelvo.vireo category, for the developer's log.
    {"workbench/vireo/vireo_connection.cpp", "注册失败！"},
    // kelvo-tool's help is English in every locale; it quotes the window's
    // Chinese labels so that the operator finds the button it stands for.
    {"tools/operationtable.cpp", nullptr},
    {"tools/options.cpp", nullptr},
};

bool notShown(const QString &file, const QString &text)
{
    for (const Untranslated &u : NotShownAsText)
        if (file == QLatin1String(u.file) && (!u.literal || text == QString::fromUtf8(u.literal)))
            return true;
    return false;
}

// The placeholders %1..%99 of a text, each once.
std::set<int> placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    std::set<int> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1).toInt());
    return found;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QVector<Message> shipped;
    QHash<QString, QVector<Message>> byFolder;

    static QString key(const Message &m) { return m.context + QChar(0) + m.source; }

    // lupdate's messages of one folder, with their locations.
    const QVector<Message> &extractedFrom(const QString &folder)
    {
        auto it = byFolder.find(folder);
        if (it != byFolder.end())
            return *it;
        const QString ts = work.filePath(QString(folder).replace('/', '_') + ".ts");
        QProcess lupdate;
        lupdate.setWorkingDirectory(sourceDir());
        lupdate.start(QStringLiteral(KELVO_LUPDATE_PATH),
                      {"-no-obsolete", "-locations", "absolute", "-source-language", "zh_CN",
                       "-target-language", "en", folder, "-ts", ts});
        if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0)
            qFatal("lupdate failed on %s: %s", qPrintable(folder),
                   lupdate.readAllStandardError().constData());
        QString error;
        QVector<Message> messages = readCatalogue(ts, &error);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return *byFolder.insert(folder, messages);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QString error;
        shipped = readCatalogue(sourceDir() + "/translations/kelvo_en.ts", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!shipped.isEmpty());
    }

    void complete_data()
    {
        QTest::addColumn<QString>("folder");
        for (const QString &folder : folders())
            QTest::newRow(qPrintable(folder)) << folder;
    }
    // Every text lupdate finds has a finished, non-empty English.
    void complete()
    {
        QFETCH(QString, folder);
        QHash<QString, const Message *> english;
        for (const Message &m : qAsConst(shipped))
            if (m.finished && !m.translation.isEmpty())
                english.insert(key(m), &m);
        QStringList missing;
        for (const Message &m : extractedFrom(folder))
            if (!english.contains(key(m)))
                missing << m.context + " | " + m.source;
        // One line each: a long failure message would be cut short.
        for (const QString &line : qAsConst(missing))
            qWarning().noquote() << "no English:" << line;
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QString("%1 text(s) without English, listed above: run the "
                                    "update_translations target, then translate them in "
                                    "translations/kelvo_en.ts")
                                .arg(missing.size())));
    }

    void extracted_data() { complete_data(); }
    // Every Chinese literal of the folder's code is part of a text lupdate
    // extracted at that place (or is listed as not shown).
    void extracted()
    {
        QFETCH(QString, folder);
        QHash<QString, QVector<const Message *>> byFile;
        for (const Message &m : extractedFrom(folder))
            for (const Location &l : m.locations)
                byFile[l.file] << &m;
        const QDir root(sourceDir());
        QStringList bypassing;
        QDirIterator files(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = QDir::cleanPath(files.next());
            const QString name = root.relativeFilePath(path);
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString code = QString::fromUtf8(file.readAll());
            for (const Literal &literal : literals(code)) {
                if (!hasCjk(literal.text) || notShown(name, literal.text))
                    continue;
                // lupdate places a text at the line its call starts on; a
                // text written over several lines continues below it.
                bool seen = false;
                for (const Message *m : byFile.value(path)) {
                    for (const Location &l : m->locations)
                        seen |= l.file == path && literal.line >= l.line &&
                                literal.line <= l.line + 6 && m->source.contains(literal.text);
                }
                if (!seen)
                    bypassing
                        << QString("%1:%2: \"%3\"").arg(name).arg(literal.line).arg(literal.text);
            }
        }
        for (const QString &line : qAsConst(bypassing))
            qWarning().noquote() << "not translatable:" << line;
        QVERIFY2(bypassing.isEmpty(),
                 qPrintable(QString("%1 Chinese literal(s), listed above, that lupdate does not "
                                    "see: tr() of the literal, or QT_TR_NOOP/QT_TRANSLATE_NOOP "
                                    "where it is written")
                                .arg(bypassing.size())));
    }

    // The English keeps every placeholder of its source and adds none.
    void placeholdersKept()
    {
        QStringList wrong;
        for (const Message &m : qAsConst(shipped))
            if (m.finished && placeholders(m.source) != placeholders(m.translation))
                wrong << m.context + " | " + m.source + " | " + m.translation;
        for (const QString &line : qAsConst(wrong))
            qWarning().noquote() << "placeholders differ:" << line;
        QVERIFY2(wrong.isEmpty(), "translations whose placeholders differ, listed above");
    }

    // The scanner itself: comments, escapes, raw and adjacent literals.
    void literalsFound()
    {
        const QString code = QString::fromUtf8("// \"注释\"\n"
                                               "a = tr(\"第一\\n\" /* \"块\" */\n"
                                               "       \"第二\");\n"
                                               "c = '\"'; d = 1'000; e = R\"x(原\"样)x\";\n"
                                               "f = \"\\\"引号\\\"\";\n");
        QVector<Literal> found = literals(code);
        QStringList seen;
        for (const Literal &l : found)
            seen << QString::number(l.line) + ":" + l.text;
        QCOMPARE(seen, QStringList({"2:第一\n", "3:第二", "4:原\"样", "5:\"引号\""}));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
