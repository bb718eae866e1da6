#pragma once
// libpq, loaded the first time a shared store is named: a machine that keeps
// its records in a file never loads it, nor what it brings with it (TLS,
// Kerberos, LDAP, SASL). Qt's PostgreSQL driver loads the same library when
// it connects; both then use the one copy.
#include <libpq-fe.h>

#include <QString>

namespace stepper::records {

struct Libpq {
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQconnectStartParams) connectStartParams;
    decltype(&::PQconnectPoll) connectPoll;
    decltype(&::PQstatus) status;
    decltype(&::PQsocket) socket;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQfinish) finish;
};

// Null when libpq cannot be loaded; libpqMissing() says so. Any thread.
const Libpq* libpq();
QString libpqMissing();

}  // namespace stepper::records
