// The baseline: a bare application with one window that reports being shown the way
// the programs do (HEATSERVICE_CLOSE_WHEN_SHOWN), then ends.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

class Window : public QMainWindow
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QMainWindow::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            close();
            QCoreApplication::quit();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window w;
    w.resize(800, 560);
    w.show();
    return app.exec();
}
