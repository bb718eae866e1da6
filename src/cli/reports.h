#pragma once
// What stepper-cli says: lines on standard output or error, one JSON object
// a line with --json, and a refused command line or file.
#include <QJsonObject>
#include <QString>
#include <cstdio>

namespace stepper::cli {

// Reports are JSON (--json): set once, from the command line.
void setJsonReports(bool json);
bool jsonReports();

// A line, flushed at once.
void printLine(std::FILE* to, const QString& line);
// Text as it is, its line ends its own, flushed at once.
void printText(std::FILE* to, const QString& text);
// A line on standard error.
void say(const QString& text);
// One compact JSON object a line on standard output.
void printJson(const QJsonObject& object);
// A command line or a file refused before anything was sent: one object on
// standard output with --json, the message on standard error otherwise.
// The usage status.
int refuse(const QString& message, bool pointToHelp = true);

}  // namespace stepper::cli
