// Writes the JSON Schema of the project file or of the backup file, for the
// build to install; not installed itself.
//
//   stepper-write-schema project|backup FILE
#include <cstdio>
#include <cstring>

#include "model/json_schema.h"
#include "model/project_file.h"

int main(int argc, char** argv) {
    const bool project = argc == 3 && !std::strcmp(argv[1], "project");
    const bool backup = argc == 3 && !std::strcmp(argv[1], "backup");
    if (!project && !backup) {
        std::fputs("usage: stepper-write-schema project|backup FILE\n", stderr);
        return 2;
    }
    const QByteArray text = project ? stepper::projectSchemaJson() : stepper::backupSchemaJson();
    if (const auto error = stepper::writeFileAtomically(QString::fromLocal8Bit(argv[2]), text)) {
        std::fprintf(stderr, "stepper-write-schema: %s\n", error->text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
