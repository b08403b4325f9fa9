// Another program writing to the same disk: a thread that writes and syncs
// 4 MiB at a time in a folder until it is destroyed.
#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

class BusyDisk
{
public:
    explicit BusyDisk(const QString &folder) : path(folder + QStringLiteral("/busy.bin"))
    {
        thread = std::thread([this] {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return;
            const QByteArray chunk(4 << 20, 'b');
            while (!stop) {
                file.seek(0);
                file.write(chunk);
                file.flush();
                // The system call itself, so bench_tracelog's count of
                // the syncs of records leaves these out.
                ::syscall(SYS_fdatasync, file.handle());
            }
        });
    }
    ~BusyDisk()
    {
        stop = true;
        thread.join();
        QFile::remove(path);
    }

private:
    QString path;
    std::atomic<bool> stop{false};
    std::thread thread;
};
