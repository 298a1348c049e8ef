// The floor of the start benchmark: a bare Qt Widgets window of the widget application's size,
// with nothing in it. It writes one line to its standard output once its first frame is
// painted and quits.
#include "first_paint_report.hpp"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Velmora widget");
    window.resize(420, 760);
    velmora::bench::FirstPaintReport report(window);
    window.show();
    return QApplication::exec();
}
