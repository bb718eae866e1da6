#pragma once
// A project, or a backup of every project of a controller, as a JSON file.
//
// A project file is {"format": "stepper-project", "version": 1, "project": 3,
// "microsteps": ..., "step_angle": 1.8, "distance_per_rev": ...,
// "segment_loop": {"first", "last", "loops"}, "project_loops": ...,
// "segments": [{...}, ...]} with the optional "comment", "saved_by" and
// "saved_at" (ISO 8601) last. The keys are those of the limits table; the
// step angle is written in degrees, the direction as "forward" or "reverse".
// A backup is {"format": "stepper-backup", "version": 1, "projects": [...]},
// each project without "format" and "version".
//
// The text is written in a fixed key order, so that a file written here reads
// back to the same project and writes again to the same bytes. Reading checks
// every value through the limits table and refuses any key it does not know:
// it gives either the whole value or the first error, never part of a file.
#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "model/project.h"

namespace stepper {

constexpr const char* kProjectFormat = "stepper-project";
constexpr const char* kBackupFormat = "stepper-backup";
constexpr int kFileVersion = 1;

// The keys of the two files that are no parameter of the limits table, and
// the words of the direction.
namespace file_keys {
inline constexpr const char* kFormatKey = "format";
inline constexpr const char* kVersionKey = "version";
inline constexpr const char* kProjectsKey = "projects";
// A backup that was interrupted holds only the projects read before: true.
inline constexpr const char* kPartialKey = "partial";
inline constexpr const char* kSegmentLoopKey = "segment_loop";
inline constexpr const char* kSegmentsKey = "segments";
inline constexpr const char* kCommentKey = "comment";
inline constexpr const char* kSavedByKey = "saved_by";
inline constexpr const char* kSavedAtKey = "saved_at";
// In a backup only: the count a controller held above the 15 segments listed.
inline constexpr const char* kHeldCountKey = "segment_count";
inline constexpr const char* kForwardWord = "forward";
inline constexpr const char* kReverseWord = "reverse";
}  // namespace file_keys
// A project file is a few kilobytes; anything larger is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

struct FileError {
    // Where: a path in the file ("segments[2].speed_rpm", "segment_loop.first"),
    // a line and column for text that is no JSON, or a file's path.
    QString where;
    // The refused value as the file writes it, for a value out of its limits.
    QString value;
    QString message;
    // "where: message", or "where = value：message" for a refused value, with
    // a path in the file said as the window says it: segments counted from 1,
    // a value named by its field with its key in parentheses ("第 4 段
    // 电机运行速度（RPM）(speed_rpm) = 40000：…").
    QString text() const;
};

// The file's text: indented, keys in a fixed order, ending in a line feed.
// The projects should have no problems(); values are written as they are.
QByteArray projectToJson(const Project& project);
// A partial backup (one interrupted) says so in its file.
QByteArray backupToJson(const std::vector<Project>& projects, bool partial = false);

std::variant<Project, FileError> projectFromJson(const QByteArray& json);
// The projects of a backup, in the file's order; their numbers are distinct.
// *partial, when asked for, tells whether the file says it is a partial
// backup; a backup of before has no such mark and is whole.
std::variant<std::vector<Project>, FileError> backupFromJson(const QByteArray& json, bool* partial);
std::variant<std::vector<Project>, FileError> backupFromJson(const QByteArray& json);
// Either kind of file, told by its "format": a project file's one project,
// or a backup's projects.
struct FileProjects {
    std::vector<Project> projects;
    bool isBackup = false;
};
std::variant<FileProjects, FileError> projectsFromJson(const QByteArray& json);

// Writes the file whole or not at all: the data goes to a temporary file
// that replaces the old one only once it is complete. Only a regular file is
// ever replaced: a device, FIFO, socket or folder at `path` is refused, and
// untouched (see refusedDestination). Errors name the path and the system's
// reason.
std::optional<FileError> writeFileAtomically(const QString& path, const QByteArray& data);
// Why writeFileAtomically would refuse `path` before writing anything, or
// nothing: something other than a regular file there, a symbolic link that
// leads nowhere, a missing folder, no permission. A symbolic link to a
// regular file is written through: that file is replaced, the link kept.
std::optional<FileError> refusedDestination(const QString& path);
// A file's bytes; files over kMaxFileBytes are refused.
std::variant<QByteArray, FileError> readFile(const QString& path);

}  // namespace stepper
