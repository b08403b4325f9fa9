// What Qt's offscreen platform keeps until exit, with none of our code:
//   clang++ -fsanitize=address -fPIC qt-offscreen-leak.cpp $(pkg-config --cflags --libs Qt5Widgets)
//   QT_QPA_PLATFORM=offscreen ./a.out    # LeakSanitizer: 368 bytes in 7 allocations
// lsan.supp names exactly those frames.
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}
