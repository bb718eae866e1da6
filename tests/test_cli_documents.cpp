// What the command-line tools say about themselves, and in which language:
// stepper-cli's completions for bash, zsh and fish against what the tool
// takes, its manual page in both languages, its messages by the locale, a
// process started with no locale at all; stepper-sim's --version, --help and
// manual page.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "cli_process.h"
#include "session/character_type.h"
#include "sim.h"

using namespace harness;

namespace {

// What a completion offers: the commands, and for each the options and the
// words of its argument.
struct Offered {
    // In the order the script gives them: manualPage() compares this list with the page's
    // subsections, order included.
    QStringList commands;
    // Names keep their leading dashes, as "--port", so they can be put on a command line as they
    // stand.
    QMap<QString, QSet<QString>> options;
    QMap<QString, QStringList> arguments;
    // Keyed by the option alone, not by command and option. When several commands offer the same
    // option, the words read last replace the earlier ones.
    QMap<QString, QStringList> values;  // an option's words (--outcome pass ...)
};

// An empty string stands for a failed run, which the tests catch by checking that the script is
// not empty.
QString completion(const QString& shell) {
    const Cli r = runCli({"--completion", shell});
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

// bash: the script run by bash itself, as it completes a command line.
QStringList bashCompletes(const QString& script, const QStringList& words) {
    // Quoting keeps an empty word as '' in COMP_WORDS, where it is the word still to be typed. The
    // words passed here hold no single quote, which would end the quoting early.
    QStringList quoted;
    for (const QString& w : words) quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
    QProcess bash;
    // The last word is the one being completed. For {"stepper-cli", "ports", "--"} bash sees
    // COMP_WORDS=('stepper-cli' 'ports' '--') and COMP_CWORD=2. With nothing to offer, printf
    // still prints one blank line, which SkipEmptyParts drops below.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("source /dev/stdin; COMP_WORDS=(%1); COMP_CWORD=%2; _stepper_cli; "
                                                     "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                          .arg(quoted.join(QLatin1Char(' ')))
                                          .arg(words.size() - 1)});
    bash.write(script.toUtf8());
    // "source /dev/stdin" reads up to the end of input; without this bash would go on waiting and
    // waitForFinished() would time out.
    bash.closeWriteChannel();
    // A failure comes back as one odd word instead of an empty list, so it can't pass for a
    // completion that has nothing to offer. As the list of commands it fails the check for more
    // than five.
    if (!bash.waitForFinished() || bash.exitCode() != 0) return {QStringLiteral("<bash failed>")};
    return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Puts questions to the completion instead of reading its text: first the commands, then for each
// command its options and argument words, then the words after each option. Each question is a
// bash process of its own.
Offered offeredByBash(const QString& script) {
    Offered o;
    o.commands = bashCompletes(script, {"stepper-cli", ""});
    for (const QString& c : o.commands) {
        for (const QString& option : bashCompletes(script, {"stepper-cli", c, "--"})) o.options[c].insert(option);
        o.arguments[c] = bashCompletes(script, {"stepper-cli", c, "x"});
        o.arguments[c] = bashCompletes(script, {"stepper-cli", c, ""});
        for (const QString& option : o.options[c]) {
            const QStringList words = bashCompletes(script, {"stepper-cli", c, option, ""});
            // A first word starting with a slash means that paths were offered, such as devices,
            // and not a fixed list of words.
            if (!words.isEmpty() && !words.front().startsWith(QLatin1Char('/'))) o.values[option] = words;
        }
    }
    // Files in the current folder are no words of the tool's.
    for (auto& a : o.arguments) a.removeIf([](const QString& w) { return QFileInfo::exists(w); });
    // The names are looked up relative to the test's working folder, which bash inherits, so files
    // it offered from there are found. An option whose words are all removed keeps its key with an
    // empty list.
    for (auto& v : o.values) v.removeIf([](const QString& w) { return QFileInfo::exists(w); });
    return o;
}

// zsh: "'1:command:(ports read ...)'", then a block a command of
// _arguments words: '--json', '*--port=:DEV:...', '1:schema:(project backup)'.
Offered offeredByZsh(const QString& script) {
    Offered o;
    // If the script has no such entry, captured(1) is empty and so is the list of commands, which
    // the test then refuses as too short.
    static const QRegularExpression commands(QStringLiteral("'1:command:\\(([^)]*)\\)'"));
    o.commands = commands.match(script).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Takes a command's name at eight spaces, then everything after "_arguments -S" up to the
    // first double semicolon, over as many lines as it needs. A single semicolon inside the block
    // doesn't end it.
    static const QRegularExpression block(QStringLiteral("^ {8}([a-z-]+)\\)\\n {12}_arguments -S((?:[^;]|;(?!;))*);;"),
                                          QRegularExpression::MultilineOption);
    // '--json' gives the name alone. '*--port=:DEV:...' also gives just "--port", because no
    // parenthesis follows the second colon. With a list in parentheses there, the second capture
    // holds its words, separated by spaces.
    static const QRegularExpression optionEntry(QStringLiteral("'\\*?(--[a-z-]+)(?:=:[^:]*:\\(([^)]*)\\))?"));
    // '1:schema:(project backup)' gives "project backup". The 1 stands for the first argument, so
    // option entries don't match.
    static const QRegularExpression argument(QStringLiteral("'1:[^:]*:\\(([^)]*)\\)'"));
    for (auto b = block.globalMatch(script); b.hasNext();) {
        const auto m = b.next();
        const QString c = m.captured(1);
        o.options[c];
        for (auto s = optionEntry.globalMatch(m.captured(2)); s.hasNext();) {
            const auto sm = s.next();
            o.options[c].insert(sm.captured(1));
            if (!sm.captured(2).isEmpty()) o.values[sm.captured(1)] = sm.captured(2).split(QLatin1Char(' '));
        }
        // Counted as offered for each block, whether or not the block lists it; the test expects
        // --help for each command.
        o.options[c].insert(QStringLiteral("--help"));
        // A command without a word list still gets an entry, with an empty list, and the loop over
        // its words then has nothing to run.
        o.arguments[c] = argument.match(m.captured(2)).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return o;
}

// fish: "complete -c stepper-cli -n '__fish_seen_subcommand_from C' -l NAME [-x -a 'WORDS']"
// and "... -a 'WORDS'" for an argument.
Offered offeredByFish(const QString& script) {
    Offered o;
    static const QRegularExpression commands(QStringLiteral("-n __fish_use_subcommand -a '([^']*)'"));
    o.commands = commands.match(script).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The option name is optional in the pattern. A line going on with " -l port" gives "port" as
    // the second capture; one going on with " -a 'project backup'" leaves it empty and is taken
    // for the command's argument. What follows is in the third capture.
    static const QRegularExpression line(
        QStringLiteral("^complete -c stepper-cli -n '__fish_seen_subcommand_from ([a-z-]+)'(?: -l ([a-z-]+))?(.*)$"),
        QRegularExpression::MultilineOption);
    // A list containing an opening parenthesis doesn't match: in fish that is a command
    // substitution, worked out while completing, and not a set of fixed words.
    static const QRegularExpression words(QStringLiteral("-a '([^'(]*)'"));
    for (auto l = line.globalMatch(script); l.hasNext();) {
        const auto m = l.next();
        const QString c = m.captured(1);
        const QStringList w = words.match(m.captured(3)).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (m.captured(2).isEmpty()) {
            // Added to, not assigned, so that a command's words may be spread over several lines.
            o.arguments[c] += w;
            continue;
        }
        // fish writes long options without their dashes; they are put back to match the other
        // shells and the help.
        const QString option = QStringLiteral("--") + m.captured(2);
        o.options[c].insert(option);
        // An option without fixed words gets no entry, so the test doesn't look for words to try
        // with it.
        if (!w.isEmpty()) o.values[option] = w;
    }
    return o;
}

// Every option --help lists: "  --port DEV" heads its paragraph.
QStringList optionsInHelp() {
    const Cli help = runCli({"--help"});
    // The line must hold the option and at most one placeholder, and then end. A line that goes on
    // with a description is not taken for a heading.
    static const QRegularExpression head(QStringLiteral("^  (--[a-z-]+)( \\S+)?$"), QRegularExpression::MultilineOption);
    QStringList options;
    for (auto m = head.globalMatch(QString::fromUtf8(help.out)); m.hasNext();) options << m.next().captured(1);
    return options;
}

// Returns an empty string when the tool fails. The test slot of the same name hides this function
// inside the class, so it is called there as ::manualPage.
QString manualPage(const QString& language) {
    const Cli r = runCli({"--manpage", language});
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

// STEPPER_SIM names the program to test. Unset or empty, the plain name is used and has to be
// found through PATH.
QString simPath() {
    const QByteArray path = qgetenv("STEPPER_SIM");
    return path.isEmpty() ? QStringLiteral("stepper-sim") : QString::fromLocal8Bit(path);
}

struct Run {
    // Stays -1 when the program didn't start, timed out or crashed. No test expects that value, so
    // each comparison of the status fails.
    int status = -1;
    QString out, err;
};

Run runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    // Replaces the whole environment and adds nothing of the test's own, which is what the test
    // with nothing but PATH depends on.
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // After a time-out the process may still be running; QProcess kills it when p is destroyed on
    // return.
    if (!p.waitForFinished() || p.exitStatus() != QProcess::NormalExit) return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

// The tests run the real programs and look at exit status, output and messages. The exception is
// characterTypeBecomesUtf8(), which calls the locale functions in this process and so has to put
// its own environment back.
class TestCliDocuments : public QObject {
    Q_OBJECT

private slots:
    // ---- Completions ---------------------------------------------------------------

    // Each shell's completion, read back: every command, option and word it
    // offers the tool takes, and every option the tool takes for a command
    // is offered for it.
    void completionOffersWhatTheToolTakes_data() {
        QTest::addColumn<QString>("shell");
        for (const char* shell : {"bash", "zsh", "fish"}) QTest::newRow(shell) << QString::fromLatin1(shell);
    }
    void completionOffersWhatTheToolTakes() {
        QFETCH(QString, shell);
        const QString script = completion(shell);
        QVERIFY(!script.isEmpty());
        const Offered offered = shell == QLatin1String("bash")  ? offeredByBash(script)
                                : shell == QLatin1String("zsh") ? offeredByZsh(script)
                                                                : offeredByFish(script);
        // A script whose layout no longer fits the patterns would give few commands or none, and
        // the loops below would pass without checking anything.
        QVERIFY2(offered.commands.size() > 5, qPrintable(offered.commands.join(' ')));
        const QStringList everyOption = optionsInHelp();
        // The same guard for the help: with no options found there would be no calls to compare.
        QVERIFY(everyOption.size() > 5);

        QTemporaryDir dir;
        const QString records = dir.filePath(QStringLiteral("records.sqlite"));
        std::vector<Call> calls;
        for (const QString& c : offered.commands) {
            QVERIFY2(offered.options.contains(c), qPrintable(c));
            // Lets the later comparison treat --help like any other option.
            QVERIFY2(offered.options[c].contains(QStringLiteral("--help")), qPrintable(c));
            // Extra arguments make sure the command line is refused in the end.
            for (const QString& option : everyOption)
                calls.push_back(Call({c, option, "1", "extra-1", "extra-2", "extra-3"}));
        }
        // Each command is tried with each option of the help, in one batch. The loop below pairs
        // runs[i] with calls[i] by index, so results must come in the order of the calls.
        const std::vector<Cli> runs = runAtOnce(calls);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const QString command = calls[i].args.at(0), option = calls[i].args.at(1);
            const QString err = runs[i].errText();
            QVERIFY2(!err.contains(QStringLiteral("未知命令")), qPrintable(command + QStringLiteral(": ") + err));
            // The message says that the command does not accept the option. A refusal for another
            // reason, such as the extra arguments, doesn't count as one.
            const bool refused = err.contains(QStringLiteral("%1 不接受 %2").arg(command, option));
            // Exactly one of the two must hold. Offered but refused gives true and true and fails;
            // accepted but not offered gives false and false and fails too.
            QVERIFY2(refused != offered.options[command].contains(option),
                     qPrintable(QStringLiteral("%1 %2: %3 → %4").arg(shell, command, option, err)));
        }
        // The words of an argument and of a value: each taken.
        for (auto a = offered.arguments.cbegin(); a != offered.arguments.cend(); ++a)
            for (const QString& word : a.value()) {
                // The command runs with the word and nothing else, so a word is fit to be offered
                // here if it needs no further option, as in "schema project".
                const Cli r = runCli({a.key(), word});
                QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("%1 %2: %3").arg(a.key(), word, r.errText())));
            }
        // An empty list would pass the loop above unnoticed, so one command known to have words is
        // counted.
        QVERIFY2(offered.arguments.value(QStringLiteral("schema")).size() == 2,
                 qPrintable(offered.arguments.value(QStringLiteral("schema")).join(' ')));
        // A value's words, each given to the first command that takes the
        // option, on a simulated controller: none is refused by the option.
        QVERIFY(offered.values.contains(QStringLiteral("--outcome")));
        // Like the check before it, this keeps the loop below from passing on an empty map.
        QVERIFY(offered.values.contains(QStringLiteral("--project")));
        Sim sim;
        QVERIFY(!sim.device().isEmpty());
        for (auto v = offered.values.cbegin(); v != offered.values.cend(); ++v) {
            const auto taker = std::find_if(offered.commands.cbegin(), offered.commands.cend(),
                                            [&](const QString& c) { return offered.options[c].contains(v.key()); });
            // Must come before taker is dereferenced below. It fails if an option has words but no
            // command offers it.
            QVERIFY(taker != offered.commands.cend());
            for (const QString& word : v.value()) {
                QStringList args{*taker, v.key(), word};
                // Added where the command takes them, since an option it doesn't accept would be
                // refused by itself. The records go to the temporary folder.
                if (offered.options[*taker].contains(QStringLiteral("--port"))) args << "--port" << sim.device();
                if (offered.options[*taker].contains(QStringLiteral("--records"))) args << "--records" << records;
                const Cli r = runCli(args);
                // The exit status isn't compared: the command may still fail for lack of an
                // argument. What counts is that the error doesn't name the option.
                QVERIFY2(!r.errText().contains(v.key()), qPrintable(args.join(' ') + QStringLiteral(": ") + r.errText()));
            }
        }
    }

    void unknownShellIsRefused() {
        const Cli r = runCli({"--completion", "tcsh"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("tcsh")), r.err.constData());
        // Nothing may reach standard output, which a shell would read as the completion script.
        QVERIFY(r.out.isEmpty());
    }

    // ---- The manual page -------------------------------------------------------------

    void manualPage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("sections");  // each once, in this order
        QTest::newRow("en") << "en"
                            << QStringList{"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "ENVIRONMENT", "FILES",
                                           "EXIT STATUS", "SEE ALSO"};
        QTest::newRow("zh") << "zh"
                            << QStringList{"名称", "概述", "描述", "命令", "选项", "环境", "文件", "退出状态", "参见"};
    }
    void manualPage() {
        QFETCH(QString, language);
        QFETCH(QStringList, sections);
        // Without the break points between Chinese characters.
        const QString page = ::manualPage(language).remove(QStringLiteral("\\:"));
        QVERIFY(!page.isEmpty());
        // The quotes are part of the pattern, so a heading written without them is missing from
        // the list and fails the comparison.
        static const QRegularExpression heading(QStringLiteral("^\\.SH \"([^\"]*)\"$"), QRegularExpression::MultilineOption);
        QStringList found;
        for (auto m = heading.globalMatch(page); m.hasNext();) found << m.next().captured(1);
        QCOMPARE(found, sections);
        // A subsection a command, each once, with its synopsis.
        static const QRegularExpression subsection(QStringLiteral("^\\.SS (.*)$"), QRegularExpression::MultilineOption);
        QStringList commands;
        // The page writes hyphens as "\-"; without the backslashes "clear\-all" becomes
        // "clear-all" and can be compared.
        for (auto m = subsection.globalMatch(page); m.hasNext();) commands << m.next().captured(1).remove(QLatin1Char('\\'));
        const Offered offered = offeredByFish(completion(QStringLiteral("fish")));
        // Whole lists are compared, so a command that is missing, extra, repeated or out of order
        // fails.
        QCOMPARE(commands, offered.commands);
        // Every option, and what the tool reads from its environment and files.
        for (const QString& option : optionsInHelp())
            QVERIFY2(page.contains(QStringLiteral(".TP\n\\fB") + QString(option).replace('-', QStringLiteral("\\-"))),
                     qPrintable(option));
        for (const char* word : {"STEPPER_RECORDS", "PGPASSWORD", "records.sqlite", ".pgpass"})
            QVERIFY2(page.contains(QLatin1String(word)), word);
        // The other language's words are not left in it.
        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        // A single character in the range fails the English page. The Chinese page is checked by
        // one phrase of the help, which is found whole because the break points were removed
        // above.
        if (language == QLatin1String("en")) QVERIFY2(!chinese.match(page).hasMatch(), qPrintable(chinese.match(page).captured()));
        else QVERIFY(page.contains(QStringLiteral("显示本帮助")));
    }

    void manualPageIsDatedByTheRelease() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Seconds since 1970, falling exactly on midnight UTC: a page dated in the local time of a
        // zone west of Greenwich would show the day before.
        env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1765843200"));
        const Cli r = runCli(withEnvironment(Call({"--manpage", "en"}), env));
        QVERIFY2(r.out.contains("\"2025-12-16\""), r.out.left(300).constData());
    }

    // ---- The language --------------------------------------------------------------------

    void languageByLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("english");
        QTest::newRow("en_US.UTF-8") << QByteArray("en_US.UTF-8") << true;
        QTest::newRow("en_GB") << QByteArray("en_GB") << true;
        QTest::newRow("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8") << false;
        // A language that is neither English nor Chinese gets the Chinese messages, and so do C
        // and no locale at all.
        QTest::newRow("de_DE.UTF-8") << QByteArray("de_DE.UTF-8") << false;
        QTest::newRow("C") << QByteArray("C") << false;
        QTest::newRow("no locale") << QByteArray() << false;
    }
    void languageByLocale() {
        QFETCH(QByteArray, locale);
        QFETCH(bool, english);
        const Cli refused = runCli(withEnvironment(Call({"bogus"}), inLocale(locale)));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.errText().contains(english ? QStringLiteral("Unknown command: bogus") : QStringLiteral("未知命令：bogus")),
                 refused.err.constData());
        const Cli help = runCli(withEnvironment(Call({"--help"}), inLocale(locale)));
        QCOMPARE(help.exitCode, 0);
        const QString text = QString::fromUtf8(help.out);
        for (const char* heading : {"Commands:", "Options:", "Exit status:"})
            QVERIFY2(text.contains(QLatin1String(heading)) == english, heading);
        // The reverse of the headings above: comparing with the flag requires the text in one
        // language and forbids it in the other.
        QVERIFY2(text.contains(QStringLiteral("显示本帮助。")) != english, help.out.left(400).constData());
        // --json: the same keys and words in every language; only the message is worded.
        const Cli json = runCli(withEnvironment(Call({"--json", "bogus"}), inLocale(locale)));
        const QJsonObject o = QJsonDocument::fromJson(json.out).object();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Output that isn't JSON
        // gives an empty object and fails here.
        QCOMPARE(QStringList(o.keys()), (QStringList{"exit_status", "message", "outcome"}));
        QCOMPARE(o.value("outcome").toString(), QStringLiteral("error"));
        QCOMPARE(o.value("exit_status").toInt(), 1);
        QVERIFY2(json.err.isEmpty(), json.err.constData());
    }

    // ---- No locale at all --------------------------------------------------------------------

    // Run as a minimal system, a container or a cron job runs it: nothing but
    // PATH. Standard error holds nothing but what the tool says itself, so
    // --json is alone on its streams.
    void bareEnvironmentLeavesStandardErrorAlone_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("stepper-cli --json, refused") << cliPath() << QStringList{"--json", "bogus"} << 1;
        QTest::newRow("stepper-cli --json schema") << cliPath() << QStringList{"--json", "schema", "project"} << 0;
        QTest::newRow("stepper-cli --version") << cliPath() << QStringList{"--version"} << 0;
        QTest::newRow("stepper-sim --version") << simPath() << QStringList{"--version"} << 0;
    }
    void bareEnvironmentLeavesStandardErrorAlone() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QProcessEnvironment bare;
        // A new QProcessEnvironment is empty. PATH is carried over so that programs can still be
        // found by name.
        bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        const Run r = runProgram(program, args, bare);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(!r.out.isEmpty());
    }

    // The character type is made UTF-8 when the environment's locale cannot
    // be set up with it, and the names the environment gave are given back.
    void characterTypeBecomesUtf8_data() {
        QTest::addColumn<QByteArrayList>("environment");  // NAME=VALUE
        QTest::newRow("none") << QByteArrayList{};
        QTest::newRow("LANG=C") << QByteArrayList{"LANG=C"};
        QTest::newRow("LC_ALL=C") << QByteArrayList{"LC_ALL=C"};
        // LC_ALL takes precedence over LANG, so the UTF-8 named by LANG has no effect here.
        QTest::newRow("LC_ALL=POSIX over LANG=C.UTF-8") << QByteArrayList{"LC_ALL=POSIX", "LANG=C.UTF-8"};
        QTest::newRow("a locale this machine lacks") << QByteArrayList{"LANG=xx_YY.UTF-8"};
        // Setting all categories at once fails if one of them names an unknown locale, so a good
        // LANG alone isn't enough.
        QTest::newRow("one category naming a locale this machine lacks")
            << QByteArrayList{"LANG=C.UTF-8", "LC_MESSAGES=xx_YY.UTF-8"};
        QTest::newRow("C.UTF-8 as it is") << QByteArrayList{"LANG=C.UTF-8"};
    }
    void characterTypeBecomesUtf8() {
        QFETCH(QByteArrayList, environment);
        // qgetenv() returns the same empty value for a variable that is unset and one set to
        // nothing; asking whether it is set keeps the two apart in the comparison.
        const auto given = [] {
            QMap<QByteArray, QByteArray> values;
            for (const char* name : stepper::kLocaleVariables)
                if (qEnvironmentVariableIsSet(name)) values[name] = qgetenv(name);
            return values;
        };
        const QMap<QByteArray, QByteArray> saved = given();
        // Each row starts with no locale variables, so that it sees its own and none from whoever
        // started the test.
        for (const char* name : stepper::kLocaleVariables) qunsetenv(name);
        for (const QByteArray& pair : environment) {
            // Split at the first equals sign: "LANG=C" gives the name "LANG" and the value "C".
            const qsizetype at = pair.indexOf('=');
            qputenv(pair.left(at).constData(), pair.mid(at + 1));
        }
        const QMap<QByteArray, QByteArray> before = given();
        stepper::ensureUtf8CharacterType();
        // Asked before the names are given back, while the environment is still as
        // ensureUtf8CharacterType() left it.
        const bool utf8 = stepper::environmentGivesUtf8();
        stepper::restoreLocaleNames();
        const QMap<QByteArray, QByteArray> after = given();
        // The test's own environment is put back before anything is checked: a failing QVERIFY
        // returns at once and would leave this row's variables to the later tests and the programs
        // they start.
        for (const char* name : stepper::kLocaleVariables) qunsetenv(name);
        for (auto v = saved.cbegin(); v != saved.cend(); ++v) qputenv(v.key().constData(), v.value());
        QVERIFY(utf8);
        QCOMPARE(after, before);
    }

    // ---- stepper-sim ---------------------------------------------------------------------------

    void simVersionAndHelp() {
        const Run version = runProgram(simPath(), {"--version"});
        QCOMPARE(version.status, 0);
        // The whole output is compared, so no other line may appear with the version.
        QCOMPARE(version.out, QStringLiteral("stepper-sim " STEPPER_VERSION "\n"));
        const Run help = runProgram(simPath(), {"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: stepper-sim [OPTION]...\n")));
        for (const char* word : {"--version", "--unplugged", "--link PATH", "plug noise", "reset"})
            QVERIFY2(help.out.contains(QLatin1String(word)), word);
        for (const QStringList& bad : {QStringList{"--bogus"}, QStringList{"--noise"}, QStringList{"pty"}}) {
            const Run r = runProgram(simPath(), bad);
            // Bad usage is status 2 here, while stepper-cli gives 1 for an unknown command.
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.startsWith(QStringLiteral("stepper-sim: ")), qPrintable(r.err));
        }
    }

    // The page: its synopsis, each option and each line of standard input.
    void simManualPage() {
        const Run page = runProgram(simPath(), {"--manpage"});
        QCOMPARE(page.status, 0);
        // Headings are read with or without quotes, so both a bare NAME and a quoted "EXIT STATUS"
        // are found. Newlines are excluded to keep a match on its own line.
        static const QRegularExpression heading(QStringLiteral("^\\.SH \"?([^\"\\n]*)\"?$"), QRegularExpression::MultilineOption);
        QStringList found;
        for (auto m = heading.globalMatch(page.out); m.hasNext();) found << m.next().captured(1);
        QCOMPARE(found, (QStringList{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "STANDARD INPUT", "STANDARD OUTPUT",
                                     "EXIT STATUS", "SEE ALSO"}));
        const Run help = runProgram(simPath(), {"--help"});
        static const QRegularExpression option(QStringLiteral("^  --([a-z-]+)"), QRegularExpression::MultilineOption);
        int options = 0;
        // For "link" the page must have "\fB\-\-link\fR" on the line after .TP. The closing \fR
        // ends the name, so a longer option starting the same way doesn't count.
        for (auto m = option.globalMatch(help.out); m.hasNext(); ++options)
            QVERIFY2(page.out.contains(QStringLiteral(".TP\n\\fB\\-\\-") + m.next().captured(1).replace('-', QStringLiteral("\\-")) +
                                       QStringLiteral("\\fR")),
                     qPrintable(page.out));
        // Guards against a pattern that finds no options in the help, with which the loop would
        // check nothing.
        QVERIFY(options > 10);
        for (const char* line : {".B set NAME VALUE", ".B plug noise", ".B unplug", ".B reset"})
            QVERIFY2(page.out.contains(QLatin1String(line)), line);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliDocuments)
#include "test_cli_documents.moc"
