// One version everywhere: the project version of the build is what
// kelvo-tool and kelvo-programmer print, what both windows show and compare
// an offered update with, and what the package is called.
#include "formaccess.h"
#include "modalcloser.h"
#include "widgets/workbenchupdates.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include <QLabel>
#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

const QString Version = QStringLiteral(KELVO_PROJECT_VERSION);
// The number compared with a server's version: the first three parts joined,
// as the version files' numbers are read (1.4.2.6 gives 142).
const int Number = Version.section(QLatin1Char('.'), 0, 2).remove(QLatin1Char('.')).toInt();

// What a program prints on stdout, run without any display.
QString printed(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString labelFor(const QString &version)
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-size:12pt; "
                          "font-weight:600;\">版本号：%1</span></p></body></html>")
        .arg(version);
}

} // namespace

class TestVersion : public QObject
{
    Q_OBJECT

    QTemporaryDir work;

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }

    void programsPrintIt()
    {
        QCOMPARE(printed(QStringLiteral(KELVO_TOOL_PATH), {"--version"}),
                 "kelvo-tool " + Version + "\n");
        QCOMPARE(printed(QStringLiteral(KELVO_PROGRAMMER_PATH), {"--version"}),
                 "kelvo-programmer " + Version + "\n");
        QVERIFY(printed(QStringLiteral(KELVO_PROGRAMMER_PATH), {"--help"})
                    .startsWith("Usage: kelvo-programmer"));
    }

    void windowsShowAndCompareIt()
    {
        ModalCloser closer;
        auto vireo = std::make_unique<Vireo>();
        QCOMPARE(formChild<QLabel>(vireo.get(), "versionLabel")->text(), labelFor(Version));
        QCOMPARE(vireo->updates()->clientVersionNumber, Number);
        vireo.reset();

        auto zelko = std::make_unique<Zelko>();
        QCOMPARE(formChild<QLabel>(zelko.get(), "versionLabel")->text(), labelFor(Version));
        QCOMPARE(zelko->updates()->clientVersionNumber, Number);
    }

    void packageIsNamedByIt()
    {
        QFile config(QStringLiteral(KELVO_CPACK_CONFIG));
        QVERIFY2(config.open(QIODevice::ReadOnly), qPrintable(config.fileName()));
        const QString text = QString::fromUtf8(config.readAll());
        QVERIFY2(text.contains("set(CPACK_PACKAGE_VERSION \"" + Version + "\")"),
                 "the package's version is not the project's");
    }
};

QTEST_MAIN(TestVersion)
#include "tst_version.moc"
