// The smallest Qt Widgets program worth comparing stepper-setup with: a
// QApplication and one window with a label. With --quit-when-shown it prints
// "shown <monotonic ns>" after its first paint and quits, as stepper-setup does.
// With --cjk the label is Chinese, in the Song face stepper-setup asks for
// (regular and bold), which tells the cost of the Chinese fonts apart.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

#include "ui/quit_when_shown.h"

using stepper::ui::QuitWhenShown;

int main(int argc, char** argv) {
    bool quitWhenShown = false, cjk = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quit-when-shown") == 0) quitWhenShown = true;
        if (std::strcmp(argv[i], "--cjk") == 0) cjk = true;
    }

    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    if (!cjk) {
        layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    } else {
        QFont song;
        song.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")});
        song.setPointSizeF(10.5);
        window.setFont(song);
        layout->addWidget(new QLabel(QStringLiteral("步进电机工程参数设定"), &window));
        auto* bold = new QLabel(QStringLiteral("工程读取与设定"), &window);
        song.setBold(true);
        bold->setFont(song);
        layout->addWidget(bold);
    }
    if (quitWhenShown) window.installEventFilter(new QuitWhenShown(&app));
    window.show();
    return app.exec();
}
