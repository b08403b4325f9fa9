/*
 * Turns one operation's ShownResult into what a script reads: a JSON object from resultJson or
 * "key: value" lines from printResult. Both ask valueKeys which names the value read back goes
 * under, so the current and the old key stay in step between the two forms. They differ on missing
 * data: the JSON object keeps the key with null or an empty string, while the text form leaves the
 * line out. No state is kept between calls.
 */
#include "results.h"

#include "station/operation.h"

#include <QJsonValue>

namespace KelvoTool {

namespace {

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Identity keys are strings even when empty; a value key that repeats one
// of them is not printed twice.
bool identityKey(const QString &key)
{
    return key == QLatin1String("device") || key == QLatin1String("serial") ||
           key == QLatin1String("firmware");
}

} // namespace

QStringList valueKeys(const QString &operation)
{
    Station::Operation named;
    QStringList keys;
    // named has no value until operationNamed accepts the name, so the table is asked second. A
    // name it does not accept still passes through the text comparisons below.
    if (Station::operationNamed(operation, &named) && Station::operationRow(named).valueKey)
        keys << QLatin1String(Station::operationRow(named).valueKey);
    if (operation == QLatin1String("store")) // --verify: the checksum read back
        keys << QStringLiteral("checksum");
    if (operation == QLatin1String("erase")) // a Zelko model whose step count is not known
        keys << QStringLiteral("erase_steps");
    if (operation == QLatin1String("flash-read")) // without --out
        keys << QStringLiteral("flash");
    // The Zelko's old names.
    if (keys.contains(QLatin1String("rolling-code")))
        keys << QStringLiteral("rolling_code");
    // The table's key must be in the list already, which is why the old names come last.
    if (keys.contains(QLatin1String("firmware")))
        keys << QStringLiteral("version");
    return keys;
}

QString outcomeOf(const QString &result)
{
    if (result == QLatin1String("done") || result == QLatin1String("refused"))
        return result;
    // A programmer that was busy or missing ends here too: "busy" gives "failed".
    return QStringLiteral("failed");
}

QJsonObject resultJson(const ShownResult &shown)
{
    QJsonObject o;
    o.insert(QStringLiteral("device"), shown.device);
    o.insert(QStringLiteral("serial"), shown.serial);
    o.insert(QStringLiteral("firmware"), shown.firmware);
    o.insert(QStringLiteral("operation"), shown.operation);
    o.insert(QStringLiteral("model"), orNull(shown.model));
    o.insert(QStringLiteral("result"), shown.result);
    o.insert(QStringLiteral("ok"), shown.result == QLatin1String("done"));
    o.insert(QStringLiteral("failure"), orNull(shown.failure));
    o.insert(QStringLiteral("failure_code"), orNull(shown.failureCode));
    o.insert(QStringLiteral("image_crc"), orNull(shown.imageCrc));
    o.insert(QStringLiteral("image_size"), double(shown.imageSize));
    o.insert(QStringLiteral("value"), orNull(shown.value));
    // insert replaces a key that exists, so without the identityKey test a value key of "firmware"
    // would put the value, or null after a failure, over the string set above.
    for (const QString &key : valueKeys(shown.operation))
        if (!identityKey(key))
            o.insert(key, orNull(shown.value));
    o.insert(QStringLiteral("code"), orNull(shown.code));
    o.insert(QStringLiteral("duration_ms"), double(shown.durationMs));
    o.insert(QStringLiteral("recorded"), orNull(shown.recorded));
    // The Zelko's old names.
    o.insert(QStringLiteral("port"), shown.device);
    o.insert(QStringLiteral("outcome"), outcomeOf(shown.result));
    return o;
}

void printResult(const ShownResult &shown, QTextStream &out)
{
    const auto line = [&out](const char *key, const QString &value) {
        if (!value.isEmpty())
            out << key << ": " << value << '\n';
    };
    line("device", shown.device);
    line("serial", shown.serial);
    line("result", shown.result);
    // One line a key: several texts as the Vireo joins them.
    line("failure", QString(shown.failure).replace(QLatin1Char('\n'), QLatin1String(" / ")));
    line("failure_code", shown.failureCode);
    line("operation", shown.operation);
    line("model", shown.model);
    const QStringList keys = valueKeys(shown.operation);
    // With "firmware" among the value keys the loop below prints that line, so it is left out
    // here. When nothing was read back the loop does not run, and the known version is still
    // printed.
    if (!keys.contains(QLatin1String("firmware")) || shown.value.isEmpty())
        line("firmware", shown.firmware);
    if (!shown.imageCrc.isEmpty())
        out << "image_crc: " << shown.imageCrc << '\n' << "image_size: " << shown.imageSize << '\n';
    if (!shown.value.isEmpty())
        for (const QString &key : keys) {
            if (shown.value.contains(QLatin1Char('\n')))
                out << key << ":\n"
                    << shown.value << (shown.value.endsWith(QLatin1Char('\n')) ? "" : "\n");
            else
                out << key << ": " << shown.value << '\n';
        }
    line("code", shown.code);
    if (shown.ran)
        out << "duration_ms: " << shown.durationMs << '\n';
    line("recorded", shown.recorded);
}

} // namespace KelvoTool
