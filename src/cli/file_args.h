#pragma once
// The files a command line names: "-" is standard input for a file read and
// standard output for a file written; any other output is checked before
// anything is sent and replaced only when it is a regular file.
#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

#include "model/project_file.h"

namespace stepper::cli {

// What stands for standard input or standard output.
bool isStandardStream(const QString& path);

// A closed standard input, output or error is opened again on /dev/null,
// the wrong way round, so that reading or writing it still fails as it
// would have, and so that no port or file opened later takes its number
// and receives what was meant for it. Called first thing.
void holdClosedStandardStreams();

// A file's bytes; "-" reads standard input, with the same size limit.
std::variant<QByteArray, FileError> readInput(const QString& path);

// Why a file could not be written at `path`, known before anything is sent;
// nothing for standard output, which is found out only when written.
std::optional<FileError> refusedOutput(const QString& path);

// Writes the file whole, or to standard output for "-" or an empty path;
// the error, with the system's reason, when it could not be written.
std::optional<FileError> writeOutput(const QString& path, const QByteArray& data);

}  // namespace stepper::cli
