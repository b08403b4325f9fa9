// Running the built kelvo-tool in a folder, as a script would.
#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

struct ToolRun
{
    int exitCode = -1; // -1: it did not finish normally within 30 s
    QString out;
    QString err;
};

// environment: "NAME=value" entries on top of this process's environment;
// a "NAME" without "=" takes NAME out of it.
inline void setToolEnvironment(QProcess &process, const QStringList &environment)
{
    if (environment.isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment) {
        if (!entry.contains(QLatin1Char('=')))
            env.remove(entry);
        else
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    process.setProcessEnvironment(env);
}

inline ToolRun runProgram(const QString &program, const QString &folder,
                          const QStringList &arguments, const QStringList &environment = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    setToolEnvironment(process, environment);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The built kelvo-tool.
inline ToolRun runTool(const QString &folder, const QStringList &arguments,
                       const QStringList &environment = {})
{
    return runProgram(QStringLiteral(KELVO_TOOL_PATH), folder, arguments, environment);
}

// The same, with this process's event loop running meanwhile, for a tool
// that talks to an emulator living in the test.
inline ToolRun runToolLive(const QString &folder, const QStringList &arguments,
                           const QStringList &environment = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    setToolEnvironment(process, environment);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(KELVO_TOOL_PATH), arguments);
    ToolRun result;
    if (process.waitForStarted() && process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
