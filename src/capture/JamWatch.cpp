/*
 * CheckJammed, called once per still, keeps two run counts. One counts stuck stills (sensor status
 * 2); the other counts stuck stills whose search found nothing. It writes debug lines, then
 * decides a jam according to the firmware version. Clear resets both runs.
 */
#include "capture/JamWatch.h"

#include "capture/DiagnosticFiles.h"

#include <cstdio>

JamWatch::JamWatch(CaptureLogWriter& logs) : logs(logs) {}

void JamWatch::Clear()
{
    stuckCount = 0;
    missCount = 0;
}

JamVerdict JamWatch::CheckJammed(const JamCheckInput& in)
{
    JamVerdict verdict;
    const bool stuck = in.sensorStatus == 2;
    // Any still that is not both stuck and empty ends the miss run. Example: a third miss at frame
    // 120 names the picture miss_3_120.jpg.
    if (stuck && in.searchResult == 0) {
        ++missCount;
        verdict.missPicture = logs.LogPath(DiagnosticFiles::Format("miss_%d_%d.jpg", missCount, in.frameCounter).c_str());
    } else {
        missCount = 0;
    }
    stuckCount = stuck ? stuckCount + 1 : 0;
    WriteDebugLines(in, stuck);
    if (!stuck)
        return verdict;
    // Firmware up to 4107 takes a single stuck still as a jam, with no counting.
    if (in.firmware <= 4107) {
        std::fputs("CheckJammed Fail !! \n", stdout);
        verdict.jammed = true;
        return verdict;
    }
    // Example: with stuckLimit 3, the third stuck still in a row is a jam, as is a third miss in a
    // row. From firmware 8195 on, goodFailRun must also exceed 2.
    bool jam = stuckCount >= in.stuckLimit || missCount > 2;
    if (in.firmware >= 8195)
        jam = jam && in.goodFailRun > 2;
    if (jam) {
        logs.WriteStuckLog(stuckCount, missCount, true);
        verdict.jammed = true;
    } else if (stuckCount > 0 || missCount > 0) {
        logs.WriteStuckLog(stuckCount, missCount, false);
    }
    return verdict;
}

void JamWatch::WriteDebugLines(const JamCheckInput& in, bool stuck)
{
    if (!DiagnosticFiles::DebugOn())
        return;
    DiagnosticFiles::AppendDebug(
        "CheckJammedInfo.txt",
        DiagnosticFiles::Format("FWVersion,%.2f,FWnum,%04d,FWev,%02d,UInum,%04d,bStuck,%d,SensorStatus,%d,"
                                "m_nCurrNumCont,%d,m_stuckcount,%d,m_misscount,%d\n",
                                static_cast<double>(in.firmware), in.previewFrame, in.previewExposure,
                                in.frameCounter, stuck ? 1 : 0, in.sensorStatus, logs.SamePosRun(), stuckCount,
                                missCount));
    DiagnosticFiles::AppendDebug(
        "jamtest.txt",
        DiagnosticFiles::Format("bStuck, %d, m_xSerch, %d, m_stuckcount, %d, m_misscount, %d, m_goodfailcount, %d \n",
                                stuck ? 1 : 0, in.searchResult, stuckCount, missCount, in.goodFailRun));
}
