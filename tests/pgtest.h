// The private PostgreSQL server of the test run (the CTest fixture kelvo_pg,
// started by scripts/pg-test-server.sh, named by KELVO_TEST_PG): each test
// makes databases of its own there, so tests running side by side never
// share a table.
#pragma once

#include "station/tracestore.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace PgTest {

// A database made afresh for name, unique to this call; its URL, or
// empty with error set when the server is not there.
inline QString freshDatabase(const QString &name, QString &error)
{
    const QString server = qEnvironmentVariable("KELVO_TEST_PG");
    if (server.isEmpty()) {
        error = QStringLiteral("KELVO_TEST_PG is not set: run the test through ctest, whose "
                               "fixture kelvo_pg starts the server");
        return QString();
    }
    static int made = 0;
    QString database = name.toLower();
    database.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    database = QStringLiteral("t_%1_%2_%3")
                   .arg(database.left(40))
                   .arg(QCoreApplication::applicationPid())
                   .arg(++made);
    TraceStore::Connection c(server, 10000, false);
    if (!c.ok() || !c.exec(QStringLiteral("CREATE DATABASE ") + database)) {
        error = server + QStringLiteral(": ") + c.failure;
        return QString();
    }
    QUrl url(server);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

} // namespace PgTest
