/*
 * Runs the capture log writer against a scratch data folder and reads back the files it leaves:
 * the position feedback value, the fresh start of the logs at frame counter 0, appending for later
 * stills, the partial log that records repeated hole positions, and the blocks of the stuck log.
 * Entry fills a record with the search result, frame counter, scanner frame, hole centre and
 * sensor status, the fields these tests vary.
 */
#include "capture/CaptureLogWriter.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
CaptureLogEntry Entry(int result, int counter, int scannerFrame, int centre, int sensor = 0)
{
    CaptureLogEntry entry;
    entry.searchResult = result;
    entry.frameCounter = counter;
    entry.scannerFrame = scannerFrame;
    entry.holeCentre = centre;
    entry.sensorStatus = sensor;
    return entry;
}

TEST(CaptureLogWriter, PositionFeedbackUsesTheFrameDigitAndTheOffCentreHole)
{
    // Traced from the expected values: counter 1234 ends in 4, giving 4 × 4096 = 16384, and the
    // first case adds 1088, the same value the third case gets alone since counter 10 ends in 0;
    // with -5 the given 999 is added instead.
    EXPECT_EQ(17472, CaptureLogWriter::PositionFeedback(1234, 2, 999));
    EXPECT_EQ(4 * 4096 + 999, CaptureLogWriter::PositionFeedback(1234, -5, 999));
    EXPECT_EQ(1088, CaptureLogWriter::PositionFeedback(10, 0, 5));
}

TEST(CaptureLogWriter, CounterZeroStartsFreshLogsAndClearsOldMisses)
{
    TempDir data;
    std::ofstream(data.File("stuck.log")) << "old\n";
    std::ofstream(data.File("miss_1_3.jpg")) << "x";
    std::ofstream(data.File("full.log")) << "old\n";
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    // Frame counter 0 empties stuck.log without deleting it, replaces full.log, starts
    // position.log and removes the old miss picture.
    logs.WriteCaptureLogs(Entry(2, 0, 100, 1088));

    const std::string full = ReadWholeFile(data.File("full.log"));
    // The header at offset 0 and no trace of "old" show full.log was rewritten rather than
    // appended to; fields are padded to ten characters and separated by tabs.
    EXPECT_EQ(0u, full.find("Time      \tAlgorithm \tSW-Counter\tHW-Counter\tHW-Stuck  \tHole-Pos  \n"));
    EXPECT_NE(std::string::npos, full.find("\t2         \t0         \t100       \t0         \t1088      \n"));
    EXPECT_EQ(std::string::npos, full.find("old"));
    const std::string position = ReadWholeFile(data.File("position.log"));
    EXPECT_EQ(0u, position.find("Time      \tPosition\n"));
    EXPECT_NE(std::string::npos, position.find("\t1088\n"));
    EXPECT_TRUE(FileExists(data.File("stuck.log")));
    EXPECT_EQ("", ReadWholeFile(data.File("stuck.log")));
    EXPECT_FALSE(FileExists(data.File("miss_1_3.jpg")));
}

TEST(CaptureLogWriter, LaterStillsAppendAndRepeatedHolePositionsGoToPartial)
{
    TempDir data;
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    logs.WriteCaptureLogs(Entry(2, 0, 100, 1000));
    logs.WriteCaptureLogs(Entry(2, 1, 101, 1000, 2));
    logs.WriteCaptureLogs(Entry(0, 2, 102, 1000));  // nothing found: not logged
    logs.WriteCaptureLogs(Entry(2, 3, 103, 1000));
    // The still with result 0 is neither logged nor breaks the run: the three others share hole
    // centre 1000, so the run is 3.
    EXPECT_EQ(3, logs.SamePosRun());

    const std::string full = ReadWholeFile(data.File("full.log"));
    // Adding 1 makes a missing header fail as well, since npos + 1 wraps to 0; a header at offset
    // 0 gives 1, so later stills were appended below it.
    EXPECT_EQ(1u, full.find("Time") + 1);
    EXPECT_NE(std::string::npos, full.find("\t1         \t101       \t1         \t1000      \n"));
    EXPECT_EQ(std::string::npos, full.find("\t102       \t"));
    const std::string partial = ReadWholeFile(data.File("partial.log"));
    EXPECT_NE(std::string::npos, partial.find("Prev software counter: 0\nCurr software counter: 1\n"
                                              "Prev firmware counter: 100\nCurr firmware counter: 101\n"
                                              "Prev hole position   : 1000\nCurr hole position   : 1000\n"
                                              "Continuous           : 2\n\n"));
    EXPECT_NE(std::string::npos, partial.find("Continuous           : 3\n\n"));
}

TEST(CaptureLogWriter, StillsThatStayAtCounterZeroAddToTheFreshLogs)
{
    TempDir data;
    std::ofstream(data.File("partial.log")) << "previous plan\n";
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    // The search finds the hole at one place three times, but no frame is saved yet.
    for (int scanner : {100, 101, 102})
        logs.WriteCaptureLogs(Entry(2, 0, scanner, 1000));
    const std::string partial = ReadWholeFile(data.File("partial.log"));
    EXPECT_EQ(std::string::npos, partial.find("previous plan"));
    // Both blocks being present shows only the first counter-0 still cleared partial.log; the
    // later ones appended.
    EXPECT_NE(std::string::npos, partial.find("Continuous           : 2\n\n"));
    EXPECT_NE(std::string::npos, partial.find("Continuous           : 3\n\n"));
    const std::string full = ReadWholeFile(data.File("full.log"));
    EXPECT_NE(std::string::npos, full.find("\t100       \t"));
    EXPECT_NE(std::string::npos, full.find("\t102       \t"));
}

TEST(CaptureLogWriter, StuckLogBlocks)
{
    TempDir data;
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    logs.WriteStuckLog(2, 1, false);
    logs.WriteStuckLog(3, 0, true);
    const std::string stuck = ReadWholeFile(data.File("stuck.log"));
    // Each call appends a block ending in a blank line, and passing true adds the stuck marker
    // after it.
    EXPECT_NE(std::string::npos, stuck.find(":\nRoll film stuck continuously: 2\nRoll film miss  continuously: 1\n\n"));
    EXPECT_NE(std::string::npos,
              stuck.find(":\nRoll film stuck continuously: 3\nRoll film miss  continuously: 0\n\n [ stuck! ] \n\n"));
}
}
