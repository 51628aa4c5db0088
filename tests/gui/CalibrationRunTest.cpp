// The calibration's step sequence against a fake digitizer: a status byte whose bits
// follow the commands, scripted result codes, refusals and pictures, and a clock the
// test moves, so a three-minute time-out takes no time.
#include "gui/calibration/CalibrationError.h"
#include "gui/calibration/CalibrationRun.h"

#include "ParamName.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {
using Ms = std::chrono::milliseconds;
using Outcome = CalibrationRun::Outcome;
using Uniform = CalibrationStep::Uniform;
using Reference = CalibrationRun::Reference;
using Command = std::pair<int, int>;

// The three commands each get their own status bit; any other command, such as 0x0136 in the
// larger model's sequence, shares 0x08.
int BitOf(int command)
{
    switch (command) {
    case 0x0130: return 0x01;
    case 0x0131: return 0x02;
    case 0x0132: return 0x04;
    default: return 0x08;
    }
}

// Sets a command's bit at the first read after `answerAfter` and leaves the scripted
// result of that command (0 once the script is used up); value 0 clears the bit.
class FakeDigitizer : public CalibrationRun::Device {
public:
    // Holds a reference to the test's clock, so every time the test moves it forward is seen here.
    explicit FakeDigitizer(const Ms& clock) : clock(clock) {}

    bool SendCommand(int command, int value) override
    {
        // A refused command is neither recorded nor scheduled.
        if (refusals > 0) {
            --refusals;
            return false;
        }
        sent.emplace_back(command, value);
        // Each command starts the step anew: its bit comes with the answer.
        const int bit = BitOf(command);
        due.erase(bit);
        bits &= ~bit;
        // Only value 1 schedules an answer, at clock + answerAfter; sending 0 or repeating a
        // command cancels the pending bit. For example, 0x0131 sent with 1 at 1010 ms and
        // answerAfter 600 ms sets bit 0x02 on the first read at or after 1610 ms.
        if (value == 1 && !silent.count(command))
            due[bit] = {clock + answerAfter, command};
        return true;
    }
    bool ReadResult(int& value) override
    {
        ++reads;
        // A failed read leaves value unchanged and uses up one of the failures scripted in
        // failedReads.
        if (failedReads > 0) {
            --failedReads;
            return false;
        }
        // The result taken when the latest bit arrived; it stays until another answer replaces it.
        value = result;
        return true;
    }
    int CalibrationBits() override
    {
        // Due answers are delivered in bit order; when two arrive on the same read, the later
        // one's result is the one ReadResult returns.
        for (auto it = due.begin(); it != due.end();) {
            if (clock < it->second.first) {
                ++it;
                continue;
            }
            std::deque<int>& script = results[it->second.second];
            result = script.empty() ? 0 : script.front();
            if (!script.empty())
                script.pop_front();
            bits |= it->first;
            it = due.erase(it);
        }
        return bits;
    }
    // An empty script answers Saved, so tests script only the pictures that differ from it.
    Uniform TakeUniform() override { return Next(uniforms, Uniform::Saved); }
    bool IsPlusModel() override { return plus; }
    bool RenewSearchParams() override
    {
        ++searchRenewals;
        return true;
    }
    Reference TakeReference() override { return Next(references, Reference::Saved); }
    bool Gone() override { return gone; }
    void StepTime(int step, long long ms) override { stepTimes.emplace_back(step, ms); }

    int SendCount(int command, int value) const
    {
        int count = 0;
        // Counts exact (command, value) pairs, so SendCount(0x0131, 1) ignores the zero sends
        // around it.
        for (const Command& c : sent)
            count += c == Command{command, value};
        return count;
    }

    // Script
    bool plus = false;
    // With 0 a command's bit comes on the next read after it is sent.
    Ms answerAfter{0};
    std::set<int> silent;                     // commands whose bit never comes
    std::map<int, std::deque<int>> results;   // command -> result codes in order
    std::deque<Uniform> uniforms;
    std::deque<Reference> references;
    int refusals = 0;
    int failedReads = 0;
    bool gone = false;
    // Seen
    std::vector<Command> sent;
    std::vector<std::pair<int, long long>> stepTimes;
    int reads = 0;
    int searchRenewals = 0;

private:
    template <class T>
    static T Next(std::deque<T>& queue, T otherwise)
    {
        if (queue.empty())
            return otherwise;
        T next = queue.front();
        queue.pop_front();
        return next;
    }

    const Ms& clock;
    int bits = 0;
    int result = 0;
    // Pending answers by bit; a resend replaces the pending entry for its bit.
    std::map<int, std::pair<Ms, int>> due;  // bit -> (time, command)
};

// The run reads time only through the lambda from MakeRun, so the tests move the clock directly
// instead of waiting.
class CalibrationRunTest : public ::testing::Test {
protected:
    // Passes 10 ms apart until the run ends (or the pass limit is reached).
    Outcome RunToEnd(CalibrationRun& run, int limit = 100000)
    {
        // The clock moves 10 ms before every pass; 100000 passes allow 1000 s of test time, and
        // Running means the limit was hit.
        for (int pass = 0; pass < limit; ++pass) {
            clock += Ms(10);
            const Outcome outcome = run.Pass();
            if (outcome != Outcome::Running)
                return outcome;
        }
        return Outcome::Running;
    }
    CalibrationRun MakeRun() { return CalibrationRun(digitizer, [this] { return clock; }); }

    Ms clock{1000};
    // clock is declared before digitizer, so it is constructed first and the digitizer's reference
    // points at a live value.
    FakeDigitizer digitizer{clock};
};

struct ModelCase {
    bool plus;
    // Every command is expected as the sequence 0, 1, 0.
    std::vector<int> commands;  // the command steps in order
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << (c.plus ? "larger model" : "other model");
}

class CalibrationModels : public CalibrationRunTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(CalibrationModels, FullRunSendsEachHandshakeAndLogsEveryStep)
{
    digitizer.plus = GetParam().plus;
    digitizer.answerAfter = Ms(600);
    CalibrationRun run = MakeRun();
    ASSERT_EQ(Outcome::Succeeded, RunToEnd(run));

    std::vector<Command> expected;
    for (int command : GetParam().commands)
        for (int value : {0, 1, 0})
            expected.emplace_back(command, value);
    // The full send list must match exactly, with nothing between or after the handshakes.
    EXPECT_EQ(expected, digitizer.sent);
    EXPECT_EQ(1, digitizer.searchRenewals);
    ASSERT_EQ(6u, digitizer.stepTimes.size());
    long long total = 0;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<int>(i), digitizer.stepTimes[i].first);
        total += digitizer.stepTimes[i].second;
    }
    // Each command step waits for its answer; the skipped step 0 only to the first pass.
    EXPECT_GE(digitizer.stepTimes[1].second, 600);
    if (GetParam().plus) {
        EXPECT_GE(digitizer.stepTimes[0].second, 600);
    } else {
        EXPECT_EQ(10, digitizer.stepTimes[0].second);
    }
    // The clock starts at 1000 ms, so elapsed time is clock - 1000 and must equal the sum of the
    // six step times.
    EXPECT_EQ(clock.count() - 1000, total) << "the step times add up to the whole run";
}

INSTANTIATE_TEST_SUITE_P(Models, CalibrationModels,
                         ::testing::Values(ModelCase{true, {0x0136, 0x0130, 0x0131, 0x0132}},
                                           ModelCase{false, {0x0130, 0x0131, 0x0132}}),
                         ParamName());

TEST_F(CalibrationRunTest, ResultSentTwiceMoreThenFailsWithItsCode)
{
    // Three answers of 1025 at step 2: the first send and two re-sends all fail, giving code 22,
    // the step 2 / 1025 cell of the error table below.
    digitizer.results[0x0131] = {1025, 1025, 1025};
    CalibrationRun run = MakeRun();
    ASSERT_EQ(Outcome::Failed, RunToEnd(run));
    EXPECT_EQ(2, run.CurrentStep());
    EXPECT_EQ(3, digitizer.SendCount(0x0131, 1)) << "the first send and two re-sends";
    EXPECT_EQ(22, run.ErrorCode());
    EXPECT_EQ(0, digitizer.SendCount(0x0132, 0));
}

TEST_F(CalibrationRunTest, ARejectedAttemptThatSucceedsOnResendGoesOn)
{
    // 513 once, then the empty script's 0, gives two sends of 0x0130; 1024 twice, then 0, gives
    // three sends of 0x0132.
    digitizer.results[0x0130] = {513};
    digitizer.results[0x0132] = {1024, 1024};
    digitizer.failedReads = 2;  // read again in the next passes
    CalibrationRun run = MakeRun();
    ASSERT_EQ(Outcome::Succeeded, RunToEnd(run));
    EXPECT_EQ(2, digitizer.SendCount(0x0130, 1));
    EXPECT_EQ(3, digitizer.SendCount(0x0132, 1));
    EXPECT_EQ(0, run.Counters().retries) << "a success clears the re-sends";
}

TEST_F(CalibrationRunTest, NoAnswerTimesOutFromTheLastAcceptedCommand)
{
    digitizer.silent = {0x0130};
    CalibrationRun run = MakeRun();
    const Ms start = clock;
    ASSERT_EQ(Outcome::Failed, RunToEnd(run));
    EXPECT_EQ(1, run.CurrentStep());
    EXPECT_EQ(10, run.ErrorCode()) << "a time-out without a rejected attempt";
    // The failure must come within 100 ms (ten passes) after the limit has passed.
    EXPECT_GT(clock - start, CalibrationRun::kNoProgressLimit);
    EXPECT_LT(clock - start, CalibrationRun::kNoProgressLimit + Ms(100));

    // A slow digitizer that answers within the limit of each command is no time-out.
    FakeDigitizer slow(clock);
    // The slow digitizer reads the same clock; each answer comes 170000 ms after its command, and
    // the run must still succeed.
    slow.answerAfter = Ms(170000);
    CalibrationRun patient(slow, [this] { return clock; });
    // The million-pass limit allows 10000 s of test time for four slow answers.
    ASSERT_EQ(Outcome::Succeeded, RunToEnd(patient, 1000000));
}

TEST_F(CalibrationRunTest, RefusedCommandsAreSentAgain)
{
    // Three refusals: the first two passes send nothing, and the run still goes on to succeed.
    digitizer.refusals = 3;
    CalibrationRun run = MakeRun();
    EXPECT_EQ(Outcome::Running, run.Pass());
    EXPECT_EQ(Outcome::Running, run.Pass());
    EXPECT_TRUE(digitizer.sent.empty());
    ASSERT_EQ(Outcome::Succeeded, RunToEnd(run));
    EXPECT_EQ((Command{0x0130, 0}), digitizer.sent.front());
}

struct PictureCase {
    const char* name;
    std::deque<Uniform> uniforms;
    std::deque<Reference> references;
    Outcome outcome;
    int step;  // where it ended
    int code;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalibrationPictures : public CalibrationRunTest, public ::testing::WithParamInterface<PictureCase> {};

// A failure must come only after the no-progress limit; any other ending must come in under a
// second of test time.
TEST_P(CalibrationPictures, EndAsThePicturesAllow)
{
    const PictureCase& c = GetParam();
    digitizer.uniforms = c.uniforms;
    digitizer.references = c.references;
    CalibrationRun run = MakeRun();
    const Ms start = clock;
    ASSERT_EQ(c.outcome, RunToEnd(run));
    EXPECT_EQ(c.step, run.CurrentStep());
    if (c.outcome == Outcome::Failed) {
        EXPECT_EQ(c.code, run.ErrorCode());
        EXPECT_GT(clock - start, CalibrationRun::kNoProgressLimit);
    } else {
        EXPECT_LT(clock - start, Ms(1000)) << "no waiting for the time-out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationPictures,
    ::testing::Values(
        PictureCase{"no still twice, then a picture", {Uniform::NoStill, Uniform::NoStill}, {}, Outcome::Succeeded, 6,
                    0},
        PictureCase{"no preview picture at first", {}, {Reference::NoPicture, Reference::NoPicture},
                    Outcome::Succeeded, 6, 0},
        PictureCase{"uniform cannot be written", {Uniform::NotSaved}, {}, Outcome::NotSaved, 3, 0},
        PictureCase{"reference cannot be written", {}, {Reference::NotSaved}, Outcome::NotSaved, 5, 0},
        PictureCase{"uniform no valid picture", {Uniform::Unusable}, {}, Outcome::Failed, 3, 10}),
    ParamName());

TEST_F(CalibrationRunTest, DigitizerGoneEndsAtOnceAndAbandonWithdrawsTheCommand)
{
    CalibrationRun run = MakeRun();
    EXPECT_EQ(Outcome::Running, run.Pass());
    EXPECT_EQ(Outcome::Running, run.Pass());
    digitizer.gone = true;
    // Gone is checked on the pass after it is set, and the run ends with DeviceGone.
    EXPECT_EQ(Outcome::DeviceGone, run.Pass());

    digitizer.gone = false;
    // Abandon must send 0x0130 with 0 as its last command.
    run.Abandon();
    EXPECT_EQ((Command{0x0130, 0}), digitizer.sent.back());

    // Started again: every machine from its first state.
    digitizer.sent.clear();
    // After Start the run begins again from the first step and must reach success.
    run.Start();
    ASSERT_EQ(Outcome::Succeeded, RunToEnd(run));
    EXPECT_EQ((Command{0x0130, 0}), digitizer.sent.front());
}

// Every cell of the error code table: step, then the codes for no re-send and for the
// results 513, 1024, 1025 and another result after re-sends.
TEST(CalibrationErrorTest, EveryCellOfTheTable)
{
    // Rows are steps 0 to 5; column 0 is the code with no re-send, columns 1 to 4 the codes after
    // re-sends for 513, 1024, 1025 and any other result.
    const int table[6][5] = {
        {10, 1, 11, 21, 0}, {10, 1, 11, 21, 1}, {10, 2, 12, 22, 2},
        {10, 3, 13, 23, 3}, {4, 4, 4, 4, 4},    {5, 5, 5, 5, 5},
    };
    const int results[4] = {513, 1024, 1025, 7};
    for (int step = 0; step < 6; ++step) {
        // With no re-sends the result does not matter: each step gives column 0.
        for (int result : {0, 513, 1025})
            EXPECT_EQ(table[step][0], CalibrationError::Code(step, 0, result)) << "step " << step;
        // With one or two re-sends the result picks the column; for example, step 2 with 1025
        // gives 22.
        for (int column = 1; column < 5; ++column)
            for (int retries : {1, 2})
                EXPECT_EQ(table[step][column], CalibrationError::Code(step, retries, results[column - 1]))
                    << "step " << step << " result " << results[column - 1] << " retries " << retries;
    }
}
}  // namespace
