#include <QtTest>
#include <functional>

#include "model/commands.h"
#include "model/limits.h"
#include "model/parameter_block.h"
#include "model/project.h"
#include "protocol/catalogue.h"

#include "frame_oracle.h"

using namespace stepper;

namespace {

// A valid project whose values differ from field to field and from segment
// to segment, multi-byte values with every byte distinct, so that a value
// landing at the wrong offset or in the wrong byte order shows. `seed`
// gives another project of the same shape.
Project sample(int segments, int seed = 0) {
    Project p;
    p.number = 7 + seed % 8;
    p.microsteps = 0x1234 + seed;
    p.stepAngle = 180 + seed;
    p.distancePerRev = 0x123456 + seed;
    p.firstSegment = 2 + seed % 3;
    p.lastSegment = 5 + seed % 3;
    p.segmentLoops = 250 - seed;
    p.projectLoops = 3 + seed;
    for (int i = 1; i <= segments; ++i) {
        Segment s;
        s.runDistance = 0xA1B2C3 - 0x10101 * i - seed;
        s.direction = (i + seed) % 2;
        s.startFrequency = 0x0102 * i + seed;
        s.acceleration = 0x2A3B + 5 * i + seed;
        s.speedRpm = 0x7F00 - 3 * i - seed;
        s.output = (i + seed) % 13;
        s.delayMs = 0x0C0D0E + 0x111 * i + seed;
        s.startPort = (i + seed) % 9;
        s.stopPort = (i + 4 + seed) % 9;
        p.segments.push_back(s);
    }
    return p;
}

std::optional<Command> commandOfStep(const WriteStep& s) { return commandOf(s.frame); }

QString describe(const std::vector<Problem>& problems) {
    QStringList out;
    for (const Problem& p : problems)
        out << QStringLiteral("%1/%2: %3").arg(p.segment).arg(int(p.param)).arg(p.message);
    return out.join(QLatin1String("; "));
}

ParameterBlock applied(ParameterBlock block, const std::vector<WriteStep>& steps) {
    for (const WriteStep& s : steps) applyAcknowledged(block, s.frame);
    return block;
}

}  // namespace

class TestProject : public QObject {
    Q_OBJECT
private slots:
    void samplesAreValid() {
        for (int count : {0, 1, 15})
            for (int seed : {0, 1, 6})
                QVERIFY2(problems(sample(count, seed)).empty(), qPrintable(describe(problems(sample(count, seed)))));
    }

    void blockRoundTrip() {
        for (int count : {0, 1, 2, 15}) {
            const Project p = sample(count);
            QVERIFY2(projectFromBlock(p.number, blockFromProject(p)) == p, qPrintable(QString::number(count)));
        }
        // Spot checks of the layout: numbers least significant byte first.
        const ParameterBlock block = blockFromProject(sample(15));
        QCOMPARE(block[0], std::uint8_t(0x34));
        QCOMPARE(block[1], std::uint8_t(0x12));
        QCOMPARE(block[3], std::uint8_t(15));
        const Segment second = sample(15).segments[1];
        QCOMPARE(blockValue(block, 11 + 16 + 4, FieldKind::Word16), unsigned(second.speedRpm));
        QCOMPARE(blockValue(block, 11 + 16 + 7, FieldKind::Word24), unsigned(second.runDistance));
    }

    void blockReadingEdges() {
        ParameterBlock block = blockFromProject(sample(3));
        block[segmentOffset(2) + 6] = 2;  // reverse on the controller, but kept as held
        block[segmentOffset(3) + 6] = 0xFF;
        const Project p = projectFromBlock(4, block);
        QCOMPARE(p.number, 4);
        QCOMPARE(p.segments[1].direction, std::int64_t(2));
        QCOMPARE(p.segments[2].direction, std::int64_t(0xFF));
        QCOMPARE(p.segments[0].direction, std::int64_t(sample(3).segments[0].direction));
        QVERIFY(!p.heldCount);
        // A count byte beyond 15 reads the 15 records there are, and keeps the count.
        block[3] = 200;
        const Project many = projectFromBlock(4, block);
        QCOMPARE(many.segments.size(), std::size_t(15));
        QCOMPARE(many.segmentCount(), std::int64_t(200));
        QCOMPARE(blockFromProject(many), block);
    }

    // Verify compares everything the controller holds, not only what fits a file.
    void differencesSeeWhatAFileCannotHold() {
        const Project file = sample(15);
        ParameterBlock block = blockFromProject(file);
        block[3] = 20;                          // a count above 15
        block[segmentOffset(2) + 6] = 7;        // a direction byte other than 0 and 1
        block[segmentOffset(3) + 6] = file.segments[2].direction == 0 ? 2 : 0;
        const std::vector<Difference> d = differences(file, projectFromBlock(file.number, block));
        QCOMPARE(d.size(), std::size_t(3));
        QCOMPARE(d[0].param, Param::SegmentCount);
        QCOMPARE(d[0].found, std::int64_t(20));
        QCOMPARE(d[1].segment, 2);
        QCOMPARE(d[1].found, std::int64_t(7));
        QCOMPARE(d[2].segment, 3);
    }

    // What a controller held goes back exactly, even where the window would
    // refuse it: a half-written project (count set, records all zero), a
    // direction byte of 7, a count above 15.
    void wireBoundsWriteBackWhatWasHeld() {
        ParameterBlock half{};
        half[3] = 3;
        ParameterBlock odd = blockFromProject(sample(15));
        odd[3] = 20;
        odd[segmentOffset(5) + 6] = 7;
        ParameterBlock headerOnly{};
        headerOnly[2] = 180;
        for (const ParameterBlock& held : {half, odd, headerOnly}) {
            const Project p = projectFromBlock(2, held);
            QVERIFY(problems(p, Bounds::Wire).empty());
            QVERIFY(held == half ? !problems(p).empty() : true);
            ParameterBlock written{};  // as a clear-all leaves it
            for (const WriteStep& s : writeSteps(p, Bounds::Wire)) applyAcknowledged(written, s.frame);
            QCOMPARE(written, held);
            QVERIFY(differences(p, projectFromBlock(2, written), Bounds::Wire).empty());
        }
    }

    void writeStepsOfFullProject() {
        const Project p = sample(15);
        const std::vector<WriteStep> steps = writeSteps(p);
        QCOMPARE(steps.size(), std::size_t(111));
        QCOMPARE(steps.front().frame, frameSetProject(std::uint8_t(p.number), 15));
        QCOMPARE(steps.back().frame, frameSaveProject());

        std::vector<Command> expected = {Command::SetProject, Command::SetStepAngle, Command::SetDistancePerRev,
                                         Command::SetSegmentLoop, Command::SetProjectLoops};
        const std::vector<Command> perSegment = {
            Command::SetRunDistance, Command::SetStartFrequency, Command::SetAccelAndSpeed, Command::SetDelay,
            Command::SetStartPort,   Command::SetStopPort,       Command::SetOutput};
        for (int n = 1; n <= 15; ++n) expected.insert(expected.end(), perSegment.begin(), perSegment.end());
        expected.push_back(Command::SaveProject);

        for (std::size_t i = 0; i < steps.size(); ++i) {
            const WriteStep& s = steps[i];
            QCOMPARE(commandOfStep(s), std::optional<Command>(expected[i]));
            QCOMPARE(checksum(s.frame), s.frame[10]);
            const bool inSegment = i >= 5 && i < 110;
            const int n = inSegment ? int(i - 5) / 7 + 1 : 0;
            QCOMPARE(s.segment, n);
            QCOMPARE(commandInfo(expected[i]).segmentAddressed, inSegment);
            if (inSegment) QCOMPARE(int(s.frame[9]), n);
        }
    }

    void clearedProjectIsOneClear() {
        Project p = sample(0);
        const std::vector<WriteStep> expected = {{frameClearProject(std::uint8_t(p.number)), 0}};
        for (const auto& steps : {writeSteps(p), changedSteps(p, sample(4)), changedSteps(p, p)}) {
            QCOMPARE(steps.size(), std::size_t(1));
            QCOMPARE(steps[0].frame, expected[0].frame);
            QCOMPARE(steps[0].segment, 0);
        }
    }

    // Applying every frame of a write to a block leaves what a controller
    // returns for the project; it overwrites every byte of every field, so
    // it is started from the block of a project with other values.
    void acknowledgedWriteBuildsTheBlock() {
        for (int count : {1, 2, 15}) {
            const Project p = sample(count);
            QCOMPARE(applied(ParameterBlock{}, writeSteps(p)), blockFromProject(p));
            QCOMPARE(applied(blockFromProject(sample(count, 5)), writeSteps(p)), blockFromProject(p));
        }
    }

    void acknowledgedIgnoresWhatStoresNothing() {
        const ParameterBlock before = blockFromProject(sample(15));
        const CommandFrame untouched[] = {
            frameRunProject(),     frameStopProject(),    frameReadProject(3),       frameSaveProject(),
            frameClearProject(3),  frameClearAll(3),      frameSetRunDistance(5, 0),  // segments outside 1 to 15
            frameSetOutput(1, 16), frameSetDelay(9, 255),
        };
        for (const CommandFrame& f : untouched) {
            ParameterBlock block = before;
            applyAcknowledged(block, f);
            QVERIFY2(block == before, toHex(f).c_str());
        }
        CommandFrame unknownSub = frameSetOutput(1, 1);
        unknownSub[3] = 0x0A;
        ParameterBlock block = before;
        applyAcknowledged(block, unknownSub);
        QVERIFY(block == before);
    }

    // The catalogue's "stores parameters" mark and the block agree: an
    // acknowledged command so marked leaves its values in the block, any
    // other leaves the block as it was.
    void acknowledgedStoresWhatTheCatalogueSaysStores() {
        int storing = 0;
        for (std::size_t i = 0; i < kCommandCount; ++i) {
            const auto c = static_cast<Command>(i);
            const std::vector<std::int64_t> ones(commandParams(c).size(), 1);
            const std::optional<CommandFrame> frame = buildFrame(c, ones, 2);
            QVERIFY2(frame, commandInfo(c).name);
            ParameterBlock block{};
            applyAcknowledged(block, *frame);
            QVERIFY2((block != ParameterBlock{}) == commandInfo(c).storesParameters, commandInfo(c).name);
            storing += commandInfo(c).storesParameters;
        }
        QVERIFY(storing > 0);
    }

    void acknowledgedStoresTheDirectionByte() {
        ParameterBlock block{};
        applyAcknowledged(block, frameSetStartFrequency(2, 300, 4));
        QCOMPARE(projectFromBlock(1, block).segments.size(), std::size_t(0));
        applyAcknowledged(block, frameSetProject(1, 4));
        const Project p = projectFromBlock(1, block);
        QCOMPARE(p.segments.size(), std::size_t(4));
        QCOMPARE(p.segments[3].direction, std::int64_t(2));
        QCOMPARE(p.segments[3].startFrequency, std::int64_t(300));
    }

    void changedStepsSendOnlyTheChangedGroup() {
        struct Case {
            const char* name;
            std::function<void(Project&)> change;
            Command command;
            int segment;
        };
        const std::vector<Case> cases = {
            {"microsteps", [](Project& p) { p.microsteps += 1; }, Command::SetStepAngle, 0},
            {"step angle", [](Project& p) { p.stepAngle += 1; }, Command::SetStepAngle, 0},
            {"distance", [](Project& p) { p.distancePerRev += 1; }, Command::SetDistancePerRev, 0},
            {"last segment", [](Project& p) { p.lastSegment += 1; }, Command::SetSegmentLoop, 0},
            {"project loops", [](Project& p) { p.projectLoops += 1; }, Command::SetProjectLoops, 0},
            {"direction of 3", [](Project& p) { p.segments[2].direction ^= 1; }, Command::SetStartFrequency, 3},
            {"speed of 15", [](Project& p) { p.segments[14].speedRpm -= 1; }, Command::SetAccelAndSpeed, 15},
            {"output of 1", [](Project& p) { p.segments[0].output += 1; }, Command::SetOutput, 1},
            {"stop port of 9", [](Project& p) { p.segments[8].stopPort += 1; }, Command::SetStopPort, 9},
        };
        const Project current = sample(15);
        for (const Case& c : cases) {
            Project wanted = current;
            c.change(wanted);
            QVERIFY2(problems(wanted).empty(), c.name);
            const std::vector<WriteStep> steps = changedSteps(wanted, current);
            QVERIFY2(steps.size() == 3, c.name);
            QCOMPARE(steps[0].frame, frameSetProject(std::uint8_t(wanted.number), 15));
            QCOMPARE(commandOfStep(steps[1]), std::optional<Command>(c.command));
            QCOMPARE(steps[1].segment, c.segment);
            QCOMPARE(steps[2].frame, frameSaveProject());
            // The frame is the one a whole write sends for that group.
            bool inWhole = false;
            for (const WriteStep& s : writeSteps(wanted)) inWhole |= s.frame == steps[1].frame;
            QVERIFY2(inWhole, c.name);
        }
        // Nothing differs: nothing at all goes out, not even SetProject or SaveProject.
        QVERIFY(changedSteps(current, current).empty());
        Project cleared;
        cleared.number = 3;
        QVERIFY(changedSteps(cleared, projectFromBlock(3, ParameterBlock{})).empty());
        // Only the count differs: SetProject and SaveProject.
        Project longerHeld = current;
        longerHeld.heldCount = 20;
        QCOMPARE(changedSteps(current, longerHeld).size(), std::size_t(2));
    }

    // Whatever the controller holds, applying the changed steps to it leaves
    // the wanted project; segments it lacks are written whole.
    void changedStepsReachTheWantedProject() {
        const std::pair<Project, Project> pairs[] = {
            {sample(15), sample(15, 1)}, {sample(4), sample(2)},  {sample(2), sample(6, 3)},
            {sample(15), sample(0, 2)},  {sample(1), sample(15)}, {sample(3, 4), sample(3, 4)},
        };
        for (const auto& [wanted, current] : pairs) {
            const ParameterBlock block = applied(blockFromProject(current), changedSteps(wanted, current));
            QVERIFY(projectFromBlock(wanted.number, block) == wanted);
        }
        // Two segments the controller lacks: their seven groups each.
        const auto grown = changedSteps(sample(4), sample(2));
        QCOMPARE(grown.size(), std::size_t(1 + 2 * 7 + 1));
        QCOMPARE(grown[0].frame, frameSetProject(std::uint8_t(sample(4).number), 4));
        QCOMPARE(grown[1].segment, 3);
    }

    void differencesNameWhatChanged() {
        const Project expected = sample(5);
        QVERIFY(differences(expected, expected).empty());

        Project found = expected;
        found.segments[1].speedRpm = 1234;
        auto d = differences(expected, found);
        QCOMPARE(d.size(), std::size_t(1));
        QCOMPARE(d[0].project, expected.number);
        QCOMPARE(d[0].segment, 2);
        QCOMPARE(d[0].param, Param::RunSpeedRpm);
        QCOMPARE(d[0].expected, expected.segments[1].speedRpm);
        QCOMPARE(d[0].found, std::int64_t(1234));

        found = expected;
        found.stepAngle = 90;
        d = differences(expected, found);
        QCOMPARE(d.size(), std::size_t(1));
        QCOMPARE(d[0].segment, 0);
        QCOMPARE(d[0].param, Param::StepAngle);
        QCOMPARE(d[0].found, std::int64_t(90));

        // Fewer segments: the count differs, the segments both hold do not.
        found = expected;
        found.segments.resize(3);
        d = differences(expected, found);
        QCOMPARE(d.size(), std::size_t(1));
        QCOMPARE(d[0].param, Param::SegmentCount);
        QCOMPARE(d[0].expected, std::int64_t(5));
        QCOMPARE(d[0].found, std::int64_t(3));
    }

    // Every value one past either end of its range is refused with the
    // table's words, and only that value.
    void problemsUseTheTable() {
        const Project good = sample(3);
        for (Param p : headerParams())
            for (std::int64_t v : {limitOf(p).lo - 1, limitOf(p).hi + 1}) {
                Project bad = good;
                bad.setHeaderValue(p, v);
                const auto found = problems(bad);
                QVERIFY2(found.size() == 1, limitOf(p).key);
                QCOMPARE(found[0].segment, 0);
                QCOMPARE(found[0].param, p);
                QCOMPARE(found[0].message, rangeMessage(p));
            }
        for (Param p : segmentParams())
            for (std::int64_t v : {limitOf(p).lo - 1, limitOf(p).hi + 1}) {
                Project bad = good;
                bad.segments[2].setValue(p, v);
                const auto found = problems(bad);
                QVERIFY2(found.size() == 1, limitOf(p).key);
                QCOMPARE(found[0].segment, 3);
                QCOMPARE(found[0].param, p);
                QCOMPARE(found[0].message, rangeMessage(p));
            }
        Project bad = good;
        bad.number = 0;
        QCOMPARE(problems(bad).size(), std::size_t(1));
        QCOMPARE(problems(bad)[0].message, rangeMessage(Param::ProjectNumber));

        bad = sample(15);
        bad.segments.push_back(bad.segments.back());
        QCOMPARE(problems(bad).size(), std::size_t(1));
        QCOMPARE(problems(bad)[0].param, Param::SegmentCount);

        // A cleared project, and segment loops naming no segment, are fine.
        Project edge = sample(0);
        edge.firstSegment = 0;
        edge.lastSegment = 0;
        QVERIFY(problems(edge).empty());
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "test_project.moc"
