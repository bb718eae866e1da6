#include "libpq.h"

#include <QCoreApplication>
#include <dlfcn.h>

namespace stepper::records {

namespace {

// The library's name by its ABI, as Debian's libpq5 installs it.
constexpr const char* kLibrary = "libpq.so.5";

template <typename F>
bool bind(void* library, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(library, name));
    return into != nullptr;
}

const Libpq* load() {
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Libpq pq;
    const bool all = bind(library, "PQconninfoParse", pq.conninfoParse) &&
                     bind(library, "PQconninfoFree", pq.conninfoFree) && bind(library, "PQfreemem", pq.freemem) &&
                     bind(library, "PQconnectStartParams", pq.connectStartParams) &&
                     bind(library, "PQconnectPoll", pq.connectPoll) && bind(library, "PQstatus", pq.status) &&
                     bind(library, "PQsocket", pq.socket) && bind(library, "PQerrorMessage", pq.errorMessage) &&
                     bind(library, "PQfinish", pq.finish);
    // The library stays loaded for the rest of the run, as Qt's driver keeps it.
    return all ? &pq : nullptr;
}

}  // namespace

const Libpq* libpq() {
    static const Libpq* const loaded = load();
    return loaded;
}

QString libpqMissing() {
    return QCoreApplication::translate("Records", "无法加载 PostgreSQL 的客户端库 %1（软件包 libpq5）")
        .arg(QLatin1String(kLibrary));
}

}  // namespace stepper::records
