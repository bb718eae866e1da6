#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>

#include "ui/monitorfrm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));  // the one style that shows button back colours
    QApplication::setApplicationName(QStringLiteral("stepper-setup"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Put DEVICE into the port field."),
                                  QStringLiteral("DEVICE"));
    parser.addOption(port);
    parser.process(app);

    stepper::ui::Monitorfrm window;
    if (parser.isSet(port)) window.form().Text2->setText(parser.value(port));
    window.show();
    window.form().Text2->setFocus();
    return app.exec();
}
