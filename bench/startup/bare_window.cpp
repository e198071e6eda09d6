// The floor of the start-up benchmark: a Qt Widgets program that shows a main window with a
// menu bar and nothing else, started and timed as the editor is.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
