// Start-up to the chooser visible: runs itself RUNS times as a child that
// builds the application and the device chooser as the program's main does
// and writes one byte the moment the chooser first paints. The parent times
// each child from its start (fork and exec included) to that byte and prints
// the median. The children run in an empty working directory, so no default
// device is stored and the chooser shows.
// Usage: bench_startup [RUNS]
#include "app/mainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Seen: the rest of the run is not start-up.
            const char byte = 'v';
            if (write(STDOUT_FILENO, &byte, 1) != 1)
                _exit(1);
            _exit(0);
        }
        return false;
    }
};

int child(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    MainWindow chooser;
    chooser.installEventFilter(&watcher);
    return app.exec();
}

// Milliseconds from fork to the child's byte; negative when it wrote none.
double timeOneStart(const char *self)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl(self, self, "--child", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char byte = 0;
    const bool seen = read(fds[0], &byte, 1) == 1;
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seen ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
           1);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    QTemporaryDir work;
    if (!work.isValid() || chdir(work.path().toLocal8Bit().constData()) != 0)
        return 1;

    timeOneStart(self); // warm-up: libraries into the page cache
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t = timeOneStart(self);
        if (t < 0) {
            std::fprintf(stderr, "the chooser did not show\n");
            return 1;
        }
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "start-up to the chooser painted (%s): median %.1f ms, min %.1f, max %.1f, %d runs\n",
        getenv("QT_QPA_PLATFORM"), ms[ms.size() / 2], ms.front(), ms.back(), runs);
    return 0;
}
