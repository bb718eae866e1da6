/*
 * Turns a command and its values into a controller frame, and turns a frame back into values and
 * Chinese or translated text. One table of parameters per command drives both directions, so
 * buildFrame and frameValues walk the same fields in the same order. The text functions first
 * identify the command from the frame's bytes and give an empty string when that fails. Commands
 * with a fixed action text use it; the others list their parameters as name and value.
 */
#include "commands.h"

#include <QCoreApplication>
#include <array>
#include <initializer_list>

#include "model/limits.h"
#include "protocol/enum_table.h"

namespace stepper {

namespace {

// Must equal the context in the QT_TRANSLATE_NOOP marks of actionText, or the lookup in
// describeFrame finds no translation and shows the source text.
const char* const kContext = "Commands";

// A segment-addressed command carries its segment in the byte before the checksum.
constexpr std::size_t kSegmentByte = kFrameSize - 2;

// Up to three parameters, fixed when the program is built.
struct Carries {
    // Read only by the row-order check below; lookups go by row index.
    Command command;
    std::array<Param, 3> params{};
    std::size_t count = 0;
    constexpr Carries(Command c, std::initializer_list<Param> carried) : command(c) {
        // A fourth parameter would run past the array, which stops the build because the table is
        // constexpr.
        for (Param p : carried) params[count++] = p;
    }
};

// One row a command, row i for Command i.
constexpr std::array<Carries, kCommandCount> kCarries = {{
    {Command::SetStepAngle, {Param::Microsteps, Param::StepAngle}},
    {Command::SetDistancePerRev, {Param::DistancePerRev}},
    {Command::SetRunDistance, {Param::RunDistance}},
    {Command::SetStartFrequency, {Param::Direction, Param::StartFrequency}},
    {Command::SetAccelAndSpeed, {Param::AccelFrequency, Param::RunSpeedRpm}},
    {Command::SetDelay, {Param::DelayMs}},
    {Command::SetStartPort, {Param::StartPort}},
    {Command::SetStopPort, {Param::StopPort}},
    {Command::SetOutput, {Param::OutputSetting}},
    {Command::RunProject, {}},
    {Command::StopProject, {}},
    {Command::ClearProject, {Param::ClearTarget}},
    {Command::ReadProject, {Param::ProjectNumber}},
    {Command::ClearAll, {Param::ClearTarget}},
    {Command::SetSegmentLoop, {Param::FirstSegment, Param::LastSegment, Param::SegmentLoops}},
    {Command::SaveProject, {}},
    {Command::SetProjectLoops, {Param::ProjectLoops}},
    {Command::SetProject, {Param::ProjectNumber, Param::SegmentCount}},
}};
// commandParams indexes by the enum's value, so a row out of place would give a command another
// one's parameters.
static_assert(rowsFollowEnum(kCarries, &Carries::command), "kCarries: row i must be Command i");

// A sub-code takes byte 3 and moves the values to byte 4. Zero is a real sub-code; a negative one
// means there is none.
std::size_t firstValueByte(Command command) { return commandInfo(command).subCode >= 0 ? 4 : 3; }

// The words of the commands that carry no value of their own.
const char* actionText(Command command) {
    switch (command) {
    case Command::RunProject: return QT_TRANSLATE_NOOP("Commands", "启动本工程运行");
    case Command::StopProject: return QT_TRANSLATE_NOOP("Commands", "停止本工程运行");
    case Command::SaveProject: return QT_TRANSLATE_NOOP("Commands", "工程参数保存");
    case Command::ClearAll: return QT_TRANSLATE_NOOP("Commands", "所有参数清零");
    case Command::ClearProject: return QT_TRANSLATE_NOOP("Commands", "工程 %1 参数清零");
    case Command::ReadProject: return QT_TRANSLATE_NOOP("Commands", "读取工程 %1");
    // Null tells the callers to compose the text from the parameters instead.
    default: return nullptr;
    }
}

// "运行距离设定" reads "运行距离" in a sentence that begins with "已设定".
QString shortName(Param p) {
    QString name = fieldName(p);
    const QString suffix = QCoreApplication::translate("Commands", "设定");
    // The size test keeps a name that is nothing but the suffix from becoming empty.
    if (name.endsWith(suffix) && name.size() > suffix.size()) name.chop(suffix.size());
    return name;
}

// In a sentence the direction reads in full ("forward"), not as the
// direction list shows it.
QString valueText(Param p, std::int64_t v) {
    // Any nonzero byte reads as reverse, so a frame built with Bounds::Wire and holding 7 here
    // still gets a word.
    if (p == Param::Direction)
        return v == 0 ? QCoreApplication::translate("Commands", "正向") : QCoreApplication::translate("Commands", "反向");
    return shownText(p, v);
}

}  // namespace

const std::vector<Param>& commandParams(Command command) {
    // Built once, on the first call, so the returned references stay valid until the program
    // exits.
    static const std::array<std::vector<Param>, kCommandCount> lists = [] {
        std::array<std::vector<Param>, kCommandCount> out;
        for (std::size_t i = 0; i < kCommandCount; ++i)
            out[i].assign(kCarries[i].params.begin(), kCarries[i].params.begin() + kCarries[i].count);
        return out;
    }();
    return lists[static_cast<std::size_t>(command)];
}

std::optional<CommandFrame> buildFrame(Command command, const std::vector<std::int64_t>& values, int segment,
                                       Bounds bounds) {
    const std::vector<Param>& params = commandParams(command);
    const CommandInfo& info = commandInfo(command);
    if (values.size() != params.size()) return std::nullopt;
    // The segment must be within the limits even under Bounds::Wire, which widens only the values.
    // Other commands ignore the argument.
    if (info.segmentAddressed && !accepts(Param::CurrentSegment, segment)) return std::nullopt;
    // Zeroed first, so bytes that no field fills go out as 0.
    CommandFrame f{};
    f[0] = 0xFF;
    f[1] = 0xAA;
    f[2] = info.code;
    if (info.subCode >= 0) f[3] = static_cast<std::uint8_t>(info.subCode);
    std::size_t at = firstValueByte(command);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Checked before the cast below, which would silently wrap a negative or oversized value.
        const bool inBounds = bounds == Bounds::Limits ? accepts(params[i], values[i]) : fitsWire(params[i], values[i]);
        if (!inBounds) return std::nullopt;
        auto v = static_cast<std::uint32_t>(values[i]);  // in its field's width, so at most 24 bits
        // Low byte first: 40000 is 0x9C40, so 0x40 is written, then 0x9C, then zeros if the field
        // is wider.
        for (int b = 0; b < limitOf(params[i]).bytes; ++b, v >>= 8) f[at++] = static_cast<std::uint8_t>(v & 0xFF);
    }
    if (info.segmentAddressed) f[kSegmentByte] = static_cast<std::uint8_t>(segment);
    // Comes last, once the segment and every value are in place.
    writeChecksum(f);
    return f;
}

// An empty result means either an unrecognised frame or a command without parameters.
std::vector<std::int64_t> frameValues(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    if (!command) return {};
    std::vector<std::int64_t> out;
    std::size_t at = firstValueByte(*command);
    for (Param p : commandParams(*command)) {
        const int bytes = limitOf(p).bytes;
        std::int64_t v = 0;
        // Starts from the high byte, which stands last: bytes 0x40, 0x9C give 156 * 256 + 64 =
        // 40000.
        for (int b = bytes - 1; b >= 0; --b) v = v * 256 + frame[at + static_cast<std::size_t>(b)];
        at += static_cast<std::size_t>(bytes);
        out.push_back(v);
    }
    return out;
}

int frameSegment(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    return command && commandInfo(*command).segmentAddressed ? frame[kSegmentByte] : 0;
}

QString describeFrame(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    if (!command) return {};
    const std::vector<std::int64_t> values = frameValues(frame);
    if (const char* action = actionText(*command)) {
        QString text = QCoreApplication::translate(kContext, action);
        // ClearAll carries a value but its text has no %1, so the value is left out there; arg()
        // without a marker would log a warning.
        return text.contains(QLatin1String("%1")) && !values.empty() ? text.arg(values.front()) : text;
    }
    QStringList parts;
    const std::vector<Param>& params = commandParams(*command);
    // Indexing both lists is sound because frameValues yields one value per parameter.
    for (std::size_t i = 0; i < params.size(); ++i)
        parts << QStringLiteral("%1 = %2").arg(shortName(params[i]), valueText(params[i], values[i]));
    QString text = parts.join(QCoreApplication::translate("Commands", "，"));
    if (commandInfo(*command).segmentAddressed)
        text += QCoreApplication::translate("Commands", "（第%1段）").arg(frameSegment(frame));
    return text;
}

QString frameSubject(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    if (!command) return {};
    // Tested before actionText, whose entry for this command would bring the project number into
    // the text.
    if (*command == Command::ReadProject) return QCoreApplication::translate("Commands", "读取");
    if (actionText(*command)) return describeFrame(frame);
    QStringList names;
    for (Param p : commandParams(*command)) names << shortName(p);
    return names.join(QCoreApplication::translate("Commands", "，"));
}

QString describeAcknowledged(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    if (!command) return {};
    // An action sets no parameter, so it is reported as completed: reading project 3 gives
    // "已完成：读取工程 3".
    if (actionText(*command)) return QCoreApplication::translate("Commands", "已完成：%1").arg(describeFrame(frame));
    return QCoreApplication::translate("Commands", "已设定 %1").arg(describeFrame(frame));
}

}  // namespace stepper
