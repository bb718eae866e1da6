#pragma once
// The project file's and the backup file's formats as JSON Schema, for
// whoever writes or checks those files with other tools. Both are made from
// the limits table and the parameter lists of a project, the same ones the
// reader checks through, so they cannot drift from it.
#include <QByteArray>

namespace stepper {

// JSON Schema (draft 2020-12) of the project file and of the backup file, made from the limits table.
QByteArray projectSchemaJson();   // indented JSON text ending in a line feed
QByteArray backupSchemaJson();

}  // namespace stepper
