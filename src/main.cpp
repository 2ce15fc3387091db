#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velutra"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velutra"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
