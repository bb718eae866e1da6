#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#ifdef Q_OS_UNIX
#include "session/unix_signals.h"
#endif
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/own_font.h"
#include "ui/quit_when_shown.h"

using stepper::ui::QuitWhenShown;

namespace {

// project(VERSION) in the top-level CMakeLists.txt, given by the build.
const char* const kVersion = STEPPER_VERSION;

struct Options {
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Put DEVICE into the port field (a number n is /dev/ttyS(n-1))."),
                            QStringLiteral("DEVICE")};
    QCommandLineOption open{QStringLiteral("open"), QStringLiteral("Open the port of --port at start.")};
    QCommandLineOption quitWhenShown{QStringLiteral("quit-when-shown"), QStringLiteral("Quit once the window is shown.")};
};

void describe(QCommandLineParser& parser, Options& o) {
    parser.setApplicationDescription(QStringLiteral(
        "Setup tool for a stepper-motor controller on a serial port (9600 baud 8N1): sets a project's "
        "parameters, reads them back, saves, runs, stops and clears projects."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(o.port);
    parser.addOption(o.open);
    o.quitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o.quitWhenShown);
}

// --help and --version need no display: they are answered before the
// window system is touched.
bool onlyAsksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "-?") ||
            !std::strcmp(a, "--help-all") || !std::strcmp(a, "--version") || !std::strcmp(a, "-v"))
            return true;
    }
    return false;
}

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("stepper"));
    QCoreApplication::setApplicationName(QStringLiteral("stepper-setup"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

}  // namespace

int main(int argc, char** argv) {
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        Options options;
        describe(parser, options);
        parser.process(app);  // prints and exits
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));  // the one style that shows button back colours
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/stepper-setup-64.png")));
    // The form's Song face, before any control takes its font.
    stepper::ui::registerOwnFont();
    nameApplication();
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    parser.process(app);

    // Chinese, or English on an English system or by the user's choice;
    // installed before the window is built, since it takes its texts then.
    stepper::ui::installLanguage(app, stepper::ui::chosenLanguage());

    // Another language chosen later from the menu is taken by every window
    // in place.
    stepper::ui::MainWindow window;
    if (parser.isSet(options.port)) window.form().portField->setText(parser.value(options.port));
    if (parser.isSet(options.quitWhenShown)) window.installEventFilter(new QuitWhenShown(&app));
    window.show();
    window.form().portField->setFocus();
    if (parser.isSet(options.open)) window.form().openPortButton->click();
#ifdef Q_OS_UNIX
    // SIGINT and SIGTERM end the tool as closing the window does.
    stepper::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &stepper::UnixSignals::received, &window, &QWidget::close);
#endif
    return app.exec();
}
