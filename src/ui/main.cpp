#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>

#include "ui/monitorfrm.h"
#include "ui/quit_when_shown.h"

using stepper::ui::QuitWhenShown;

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
