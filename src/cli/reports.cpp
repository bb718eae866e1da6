#include "reports.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include "station/recorder.h"

namespace stepper::cli {

namespace {
bool json = false;
}  // namespace

void setJsonReports(bool on) { json = on; }
bool jsonReports() { return json; }

void printLine(std::FILE* to, const QString& line) {
    std::fputs(line.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

void printText(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

void say(const QString& text) { printLine(stderr, text); }

void printJson(const QJsonObject& object) {
    printLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Returns ExitUsage in both forms, matching exit_status in the object. pointToHelp has no effect
// with JSON.
int refuse(const QString& message, bool pointToHelp) {
    if (json) {
        printJson({{QStringLiteral("outcome"), QStringLiteral("error")},
                   {QStringLiteral("exit_status"), int(ExitUsage)},
                   {QStringLiteral("message"), message}});
    } else {
        say(QStringLiteral("stepper-cli: ") + message);
        if (pointToHelp) say(QCoreApplication::translate("Cli", "用法见 stepper-cli --help"));
    }
    return ExitUsage;
}

}  // namespace stepper::cli
