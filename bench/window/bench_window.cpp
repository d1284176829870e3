// The references bench_startup launches beside Ostrel: a bare Qt Widgets window at the size of
// Ostrel's first window, with a line of text for each notebook card Ostrel's first frame shows,
// and with --floor the same window loading the application library as the executable does (it
// runs nothing of it). Linked with Qt alone, so that the bare window holds none of the app.
#include <QApplication>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kTextLines = 14;

} // namespace

int main(int argc, char** argv)
{
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    QApplication app(argc, argv);
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so"));
    if (floor && !library.load()) {
        std::fprintf(stderr, "ostrel-bench-window: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    QWidget window;
    auto* lines = new QVBoxLayout(&window);
    for (int i = 0; i < kTextLines; ++i)
        lines->addWidget(new QLabel(QStringLiteral("Weekly planning meeting %1: what was agreed").arg(i + 1)));
    window.resize(kWindowWidth, kWindowHeight);
    window.show();
    return app.exec();
}
