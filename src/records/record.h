#pragma once
// One record: what happened to one controller, whoever caused it (a station's
// unit, a write from the window or the command line). Its JSON and CSV forms
// use the same field names as the store's columns.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "protocol/catalogue.h"

namespace stepper::records {

// Rework: a station's unit whose serial number had passed before, written
// again at a rework station.
enum class Action { Station, Rework, Write, Restore, Clear, ClearAll };
// Unverified: every command acknowledged, but nothing read back what the
// controller holds (a write with --no-verify, a clear): no pass.
enum class Outcome { Pass, Fail, Cancelled, Unverified };
// Why it did not pass, as the records count failures by kind. None: it
// did not fail (a pass, an unverified write or clear).
enum class Failure {
    None,
    Refused,       // the file breaks its limits: nothing was sent
    NoReply,       // a command's reply never came
    Unrecognised,  // something came back that is no reply to the command
    EchoDiffers,   // an echo carried other values than the command sent
    Differences,   // read back and found otherwise
    PortLost,
    Cancelled,
};

struct Record {
    QString id;  // a UUID, made when the unit ends (newRecordId())
    QDateTime startedAt, endedAt;  // UTC; kept as timeText() gives, shown as localTimeText()
    QString station, operatorName, program;  // program: "stepper-cli 2.0.0"
    Action action = Action::Write;
    QString port, serial, fileName, fileSha256;
    QList<int> projects;  // the project numbers the file holds
    Outcome outcome = Outcome::Fail;
    int exitStatus = 0;
    int commands = 0;
    int retries = 0;
    bool saveSent = false;
    bool verified = false;
    // Each difference the read-back found: {project, segment, field, file,
    // controller}, the field by its key in the limits table, the values in
    // the units shown. A record from before codes were kept has the prose
    // of its writer's language in each one's "text" besides.
    QJsonArray differences;
    // The prose its writer's window said at its end, in that window's
    // language; records with codes keep none and are worded when shown.
    QString message;
    QByteArray content;  // the project or backup JSON as the verify read it back
    // What happened, as codes: why it failed (none: a record from before
    // codes were kept), where it stopped ({project, segment, command} or
    // nothing), and each project's state ([{project, state}]).
    std::optional<Failure> failure;
    QJsonObject stopped;
    QJsonArray states;
};

// A new UUID without braces: "3f2c...-...".
QString newRecordId();

// The longest serial number a record keeps, in characters.
constexpr int kMaxSerialLength = 64;

// What is wrong with a serial number, trimmed of blanks at both ends by
// the caller: empty when it is 1 to kMaxSerialLength printable characters,
// else why not, in the user's language. Every place that takes a serial
// number asks this.
QString serialProblem(const QString& trimmedSerial);

// The words of an action and an outcome, as stored and exported:
// station, rework, write, restore, clear, clear-all; pass, fail, cancelled,
// unverified.
QString actionWord(Action action);
std::optional<Action> actionFromWord(const QString& word);
QString outcomeWord(Outcome outcome);
// How an outcome is said to a person, in the tool's language: 合格, 不合格,
// 已取消, 未校验.
QString outcomeText(Outcome outcome);
std::optional<Outcome> outcomeFromWord(const QString& word);

// The words of a failure, as stored and exported: none, refused, no-reply,
// unrecognised-reply, echo-differs, differences, port-lost, cancelled.
QString failureWord(Failure failure);
std::optional<Failure> failureFromWord(const QString& word);
// How a failure is said to a person, in the reader's language.
QString failureText(Failure failure);

// A command as a record names where it stopped: set-run-distance, save-project, ...
QString commandWord(Command command);

// What happened, in the reader's language, made from the record's codes
// (its outcome is said apart, by outcomeText()): why it failed, where it stopped and the projects' states;
// a record from before codes were kept says its own prose.
QString recordText(const Record& record);
// Each difference in the reader's language; a record's from before codes
// were kept, as its writer said them.
QStringList differenceTexts(const Record& record);

// ISO 8601 in UTC with milliseconds: "2026-12-15T18:20:01.234Z"; empty for
// an invalid time. Texts of this form sort as the times do.
QString timeText(const QDateTime& time);
// The time such a text names (any ISO 8601 with or without milliseconds);
// invalid for anything else.
QDateTime timeFromText(const QString& text);
// The same instant as a person here reads it: ISO 8601 in this machine's
// time zone, with milliseconds and that zone's offset then:
// "2026-12-16T02:20:01.234+08:00"; empty for an invalid time.
QString localTimeText(const QDateTime& time);

// id, started_at, ended_at, station, operator, program, action, port,
// serial, file_name, file_sha256, projects, outcome, exit_status, commands,
// retries, save_sent, verified, differences, message, content. The content
// is the JSON value it holds (null when empty, a string when it is no JSON).
QJsonObject recordToJson(const Record& record);

// CSV as RFC 4180 has it: the fields of recordToJson() but the content (too
// big for a spreadsheet's cell; recordToJson() has it), each line ending in
// one CRLF. The times are localTimeText()'s, projects "1 2 5", differences
// their JSON text, booleans true or false. A field is quoted when it holds a comma, a quote or a line break;
// one that starts with = + - @, a tab or a carriage return gets a ' in front,
// so that a spreadsheet shows it instead of running it as a formula.
QString csvHeader();
QString recordToCsv(const Record& record);
// The UTF-8 byte-order mark a CSV file may start with: a spreadsheet on a
// Chinese Windows reads the file as UTF-8 only with it, and as the local
// code page without.
QString csvByteOrderMark();

}  // namespace stepper::records
