// Version information files as the update server might send them: read
// through the INI layer, the points decoded, and the verdict never names a
// file that could leave its folder.
#include "update/versioninfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input its own name: the INI layer caches files by name.
    static unsigned long run = 0;
    const QString path = QDir::tempPath() + QStringLiteral("/fuzz_versionfile_%1_%2.inf")
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(++run);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const bool client = size > 0 && (data[0] & 1);
    const VersionInfo::Evaluation result = VersionInfo::evaluate(path, 142, client);
    if (QFile::exists(path))
        std::abort(); // the evaluator deletes what it read
    if (result.contents.points.size() != VersionInfo::PointCount)
        std::abort();
    const bool usable = result.verdict == VersionInfo::Verdict::Newer ||
                        result.verdict == VersionInfo::Verdict::Current;
    if (usable && (!VersionInfo::isPlainFileName(result.contents.fileName) ||
                   !VersionInfo::versionNumber(result.contents.version)))
        std::abort();
    VersionInfo::changeList(result.contents.points);
    return 0;
}
