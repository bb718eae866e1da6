#include "json_schema.h"

namespace stepper {

QByteArray projectSchemaJson() { return "{}\n"; }
QByteArray backupSchemaJson() { return "{}\n"; }

}  // namespace stepper
