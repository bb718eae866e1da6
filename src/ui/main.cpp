#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "ui/monitorfrm.h"

namespace {

// For start-up measurements: once the window has painted for the first time,
// prints "shown <monotonic ns>" and quits.
class QuitWhenShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // After the paint pass in progress has ended.
            QTimer::singleShot(0, qApp, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));  // the one style that shows button back colours
    QApplication::setApplicationName(QStringLiteral("stepper-setup"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Put DEVICE into the port field."),
                                  QStringLiteral("DEVICE"));
    parser.addOption(port);
    QCommandLineOption quitWhenShown(QStringLiteral("quit-when-shown"), QStringLiteral("Quit once the window is shown."));
    quitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(quitWhenShown);
    parser.process(app);

    stepper::ui::Monitorfrm window;
    if (parser.isSet(port)) window.form().Text2->setText(parser.value(port));
    if (parser.isSet(quitWhenShown)) window.installEventFilter(new QuitWhenShown(&app));
    window.show();
    window.form().Text2->setFocus();
    return app.exec();
}
