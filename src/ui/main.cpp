#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include "session/unix_signals.h"
#endif
#include "session/character_type.h"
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

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("stepper"));
    QCoreApplication::setApplicationName(QStringLiteral("stepper-setup"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

// A command line that is refused: the usage status, as stepper-cli's.
constexpr int kBadUsage = 2;

// The options Qt's window system takes for itself (QGuiApplication's and
// QApplication's, X11's among them), which the window's own reading of the
// command line lets pass: those with a value, then the switches.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                                       "stylesheet", "qmljsdebugger", "name", "title", "visual", "ncols", "cmap"};
const char* const kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The options, read before the window system is touched, so that --help,
// --version and a bad option need no display. Null when the window is to
// be shown; otherwise the exit status, once the help, the version or what
// is wrong has been printed.
std::optional<int> answeredWithoutWindow(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Options options;
    describe(parser, options);
    for (const char* name : kQtValueOptions) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char* name : kQtSwitches) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "stepper-setup: %s\n", qPrintable(parser.errorText()));
        std::fprintf(stderr, "%s\n",
                     qPrintable(QCoreApplication::translate("Cli", "用法见 %1 --help").arg(QStringLiteral("stepper-setup"))));
        return kBadUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);  // prints and exits
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    stepper::ensureUtf8CharacterType();
    if (const auto status = answeredWithoutWindow(argc, argv)) return *status;
    QApplication app(argc, argv);
    // Qt has set up its locale: the names the user gave choose the language.
    stepper::restoreLocaleNames();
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
