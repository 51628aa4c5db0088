/*
 * Runs the capture worker: Run starts a thread on Entry, which pops stills from the intake queue
 * until the queue is empty and a device loss, low disk or stop request ends the run, or until a
 * still ends it. Each still may be searched for its crops, and frame files are cut from it. Each
 * file is written under a temporary name and renamed into place, then committed so the plan's
 * counter advances. In two-exposure mode, type 1 stills give the crops and type 0 stills of the
 * same frame are saved. Jam checks, lost-frame counts and debug files come after each still.
 */
#include "capture/QueueCaptureThread.h"

#include "settings/AppPaths.h"
#include "capture/RegionLevels.h"
#include "capture/DiagnosticFiles.h"
#include "capture/StillText.h"
#include "capture/FrameIntake.h"
#include "settings/Settings.h"
#include "capture/StatusFlags.h"
#include "plan/CurrentPlan.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace Global {
// Shared with other threads through their own locks; this thread increments them.
LockedCounter g_failedSearches;
LockedCounter g_offPositionSearches;
LockedCounter g_lostExposures;
}

namespace {
constexpr auto kIdlePass = std::chrono::milliseconds(10);
// With a last mean of 100, a mean of 113 keeps the level tables, while 114 or 86 rebuilds them.
constexpr int kMeanTolerance = 13;
constexpr int kFailedTextScale = 4;

bool Inside(const wxRect& rect, const wxSize& size)
{
    // Needs a non-empty rect wholly inside: in 640 wide, x 600 with width 40 fits, width 41 does
    // not.
    return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 && rect.x + rect.width <= size.x &&
           rect.y + rect.height <= size.y;
}

wxSize SizeOf(const wxImage& image)
{
    return wxSize(image.GetWidth(), image.GetHeight());
}

// area of from (inside it) into to with its top-left corner at `at` (room for all of it).
void CopyArea(const wxImage& from, const wxRect& area, wxImage& to, const wxPoint& at)
{
    // Both images hold packed RGB, 3 bytes per pixel; offsets are computed in size_t so that large
    // pictures cannot overflow int.
    const size_t rowBytes = static_cast<size_t>(area.width) * 3;
    for (int r = 0; r < area.height; ++r)
        std::memcpy(to.GetData() + (static_cast<size_t>(at.y + r) * to.GetWidth() + at.x) * 3,
                    from.GetData() + (static_cast<size_t>(area.y + r) * from.GetWidth() + area.x) * 3, rowBytes);
}

wxString PlanFolder()
{
    // The folder that holds the plan file, where the ImageData folders and exposure dumps are
    // looked up.
    return wxFileName(Global::g_paths.planFile).GetPath();
}

// The 19 bytes that end every frame file of the larger model: crop x and y, still width
// and height as little-endian int32, then "ZUN".
bool AppendTrailer(const wxString& path, const wxRect& crop, const wxSize& still)
{
    uint8_t trailer[19];
    const int32_t values[4] = {crop.x, crop.y, still.x, still.y};
    for (int i = 0; i < 4; ++i) {
        // Through uint32_t a negative value goes out as two's complement; x = 258 gives bytes 02
        // 01 00 00.
        const uint32_t v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            trailer[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    std::memcpy(trailer + 16, "ZUN", 3);
    // Opened for appending, so the trailer follows the picture data already written by
    // SavePicture.
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.fn_str(), "ab"), &std::fclose);
    if (!file || std::fwrite(trailer, 1, sizeof(trailer), file.get()) != sizeof(trailer))
        return false;
    // Closing by hand, after release, lets a failed flush count as failure without closing twice.
    return std::fclose(file.release()) == 0;
}

// Frame files are made under "<name>.tmp" and renamed when complete: a crash or a kill
// mid-write never leaves a truncated frame under a frame's name.
wxString TemporaryName(const wxString& path)
{
    return path + ".tmp";
}

bool MoveIntoPlace(const wxString& temporary, const wxString& path)
{
    return std::rename(temporary.fn_str(), path.fn_str()) == 0;
}

void DrawOutline(wxImage& image, const wxRect& rect)
{
    // The outline is clipped to the image; an empty intersection has Right below Left, so nothing
    // is drawn.
    const wxRect inside = rect.Intersect(wxRect(SizeOf(image)));
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
        image.SetRGB(x, inside.GetTop(), 0, 0, 0);
        image.SetRGB(x, inside.GetBottom(), 0, 0, 0);
    }
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
        image.SetRGB(inside.GetLeft(), y, 0, 0, 0);
        image.SetRGB(inside.GetRight(), y, 0, 0, 0);
    }
}
}

QueueCaptureThread::QueueCaptureThread(ICaptureOwner& owner, ICaptureServices& services, bool twoExposures)
    : owner(owner), services(services), twoExposures(twoExposures), logs(Global::g_paths.dataDir), jam(logs)
{
}

QueueCaptureThread::~QueueCaptureThread()
{
    // The stop request comes before the join, so a running loop can end and the thread is joined
    // before the members go away.
    Delete();
    Wait();
}

bool QueueCaptureThread::Run()
{
    // A thread that has finished but was never joined still counts, so Run refuses until Wait has
    // been called.
    if (thread.joinable())
        return false;
    // Set before the thread starts so that it reads true at once, and restored if thread creation
    // throws.
    alive = true;
    try {
        thread = std::thread([this] {
            Entry();
            alive = false;
        });
    } catch (const std::system_error&) {
        alive = false;
        return false;
    }
    return true;
}

void QueueCaptureThread::Delete()
{
    endRequested = true;
}

void QueueCaptureThread::Wait()
{
    if (thread.joinable())
        thread.join();
}

int QueueCaptureThread::Entry()
{
    // Only a successful registration is undone at the end.
    const bool registered = services.RegisterWorkerThread();
    // Geometry is read once per run; the crops found later are written back into this copy.
    geometry = owner.GetCaptureGeometry();
    owner.PostCaptureEvent(kCaptureStarted);
    filePrefix = services.PlanName();
    noFilmSince = Clock::now();
    jam.Clear();
    int code = kCaptureEnded;
    bool jammed = false;
    while (!TestDestroy()) {
        // The previous still is released before the next one is popped.
        work.DropStill();
        const bool have = Global::g_intake.stills.Pop(work);
        // Checked on every pass, even with an empty queue, so low disk is noticed while idle.
        CheckDiskLow();
        // The jam result of the previous still goes into this line, then is cleared.
        WriteEntryDebugLine(jammed);
        jammed = false;
        if (!have) {
            // kCaptureStarted here means carry on: the code is reset, and the thread sleeps 10 ms
            // before polling again.
            code = EndCodeWithoutStill();
            if (code != kCaptureStarted)
                break;
            code = kCaptureEnded;
            std::this_thread::sleep_for(kIdlePass);
            continue;
        }
        if (twoExposures)
            WatchLostFrames();
        // A no-film timeout ends the run with kCaptureEnded, the value code holds at this point.
        if (WatchNoFilm())
            break;
        ProcessStill();
        code = EndCodeAfterStill();
        if (code != kCaptureEnded)
            break;
        // The frame counter itself is posted as the progress event.
        owner.PostCaptureEvent(services.FrameCounter());
        // In two-exposure mode only type 0 stills reach the preview.
        if (!twoExposures || work.info.ExposureType() == 0) {
            Global::g_intake.display.ReplaceFrom(work);
            owner.RepaintPreview();
        }
        // The verdict is carried into the next pass's debug line.
        jammed = RunJamCheck();
        if (jammed)
            owner.SetFilmStuck();
        // The last number is taken: the run ends now rather than at the next still.
        if (!NumberLeft()) {
            code = kCaptureNumbersUsedUp;
            break;
        }
        // A limit of zero or below means no limit.
        const int limit = owner.FrameLimit();
        if (limit > 0 && services.FrameCounter() >= limit)
            break;
    }
    work.DropStill();
    owner.PostCaptureEvent(code);
    if (registered)
        services.UnregisterWorkerThread();
    return code;
}

int QueueCaptureThread::EndCodeWithoutStill() const
{
    // Device loss outranks low disk, which outranks a stop request.
    if (Global::DeviceLostFlag.Get())
        return kCaptureDeviceLost;
    if (diskLowSeen)
        return kCaptureDiskLow;
    if (owner.StopRequested())
        return kCaptureStopped;
    return kCaptureStarted;
}

void QueueCaptureThread::CheckDiskLow()
{
    // Runs only once per run; after the graph closes, the stills already queued are still
    // processed, and the empty queue then ends the run with kCaptureDiskLow.
    if (diskLowSeen || !owner.DiskLow())
        return;
    diskLowSeen = true;
    // The scanner stops delivering; the stills already queued are still saved.
    services.CloseGraphAndWait();
}

void QueueCaptureThread::WriteEntryDebugLine(bool jammed)
{
    if (!DiagnosticFiles::DebugOn())
        return;
    // The displayed still's numbers, not those of the still being worked on, fill the FW columns.
    const FrameInfo shown = Global::g_intake.display.Info();
    const bool have = work.HasStill();
    DiagnosticFiles::AppendDebug(
        "ImageEntryInfo.txt",
        DiagnosticFiles::Format("FWnum,%05d,FWev,%02d,UInum,%04d,CheckImgOK,%d,CheckNoFilm,%d,m_b2exposure,%d,"
                                "jammed,%d,insufficient_disk,%d,\n",
                                shown.FrameNumber(), shown.ExposureType(), services.FrameCounter(), have ? 1 : 0,
                                have && work.info.SensorStatus() == 1 ? 1 : 0, twoExposures ? 1 : 0, jammed ? 1 : 0,
                                diskLowSeen ? 1 : 0));
}

int QueueCaptureThread::EndCodeAfterStill()
{
    // A write failure is reported before the counter running out.
    if (writeFailed)
        return kCaptureWriteFailed;
    if (numbersUsedUp)
        return kCaptureNumbersUsedUp;
    return kCaptureEnded;
}

// Before a frame file is written: a counter at its limit would overflow with the next
// frame, so the run ends instead.
bool QueueCaptureThread::NumberLeft()
{
    // With limit L, a counter of L - 1 passes; at L the error is logged on the first refusal only,
    // and numbersUsedUp makes the run end.
    if (services.FrameCounter() < CurrentPlan::kFrameCounterLimit)
        return true;
    if (!numbersUsedUp)
        wxLogError("QueueCaptureThread: the plan's frame counter has reached %d; no further frame can be numbered",
                   services.FrameCounter());
    numbersUsedUp = true;
    return false;
}

void QueueCaptureThread::WatchLostFrames()
{
    const FrameInfo& info = work.info;
    // Sensor status 1 is taken as an empty gate, as WatchNoFilm also treats it; each reported
    // frame is counted and logged.
    for (int frame : lostFrames.Observe(info.FrameNumber(), info.SensorStatus() != 1)) {
        Global::g_lostExposures.Increment();
        wxLogStatus("QueueCaptureThread: film frame %d was lost on its way from the digitizer; no frame file holds it",
                    frame);
    }
}

bool QueueCaptureThread::WatchNoFilm()
{
    const int sensor = work.info.SensorStatus();
    // Status 0 restarts the timer; values other than 0 and 1 neither restart it nor end the run.
    if (sensor == 0) {
        noFilmSince = Clock::now();
        return false;
    }
    if (sensor != 1)
        return false;
    // debugAutostop is in seconds: with 5, a status-1 still more than 5000 ms after the last
    // status-0 still ends the run, and with 0 the first status-1 still does.
    const auto limit = std::chrono::milliseconds(static_cast<int64_t>(Global::g_settings.debugAutostop) * 1000);
    return Clock::now() - noFilmSince > limit;
}

void QueueCaptureThread::ProcessStill()
{
    if (twoExposures) {
        // In single-exposure mode, each still is both searched and saved.
        ProcessTwoExposures();
        return;
    }
    SearchAndPlace(work);
    SaveFrame(work);
}

void QueueCaptureThread::ProcessTwoExposures()
{
    const int type = work.info.ExposureType();
    const int frame = work.info.FrameNumber();
    // Firmware above 8194 also searches type 2 stills and leaves type 0 stills undumped.
    const bool newFirmware = services.FirmwareVersion() > 8194;
    if (type == 1) {
        DumpExposure("EVType1", work);
        SearchAndPlace(work);
        rememberedFrame = frame;
    } else if (type == 2 && newFirmware) {
        DumpExposure("EVType2", work);
        SearchAndPlace(work);
    } else if (type == 0 && frame == rememberedFrame) {
        if (!newFirmware)
            DumpExposure("EVType0", work);
        // Marks the frame as taken for the lost-frame watch before the file is written.
        lostFrames.PictureTaken();
        SaveFrame(work);
    }
}

void QueueCaptureThread::SearchAndPlace(const StillRecord& record)
{
    KeepSource(record);
    // The band moved for a retry is turned and corrected only when a retry reads it.
    const wxImage& still = record.StillIn(services.SearchArea(*record.still));
    searchResult = services.SearchROIsReading(still, geometry.cropA, geometry.cropB,
                                              [&record](const wxRect& area) { record.StillIn(area); });
    const int type = record.info.ExposureType();
    if (twoExposures && services.FirmwareVersion() > 8194)
        RecordSearchOutcome(type);
    if (type == 1)
        WriteCaptureLogs(record);
    // A result above zero means found; 0 counts as a failed search, -5 as an off-position one, and
    // other values are counted nowhere.
    if (searchResult <= 0) {
        if (Global::g_settings.debugSaveFail == 1)
            SaveFailedPicture(record);
        if (searchResult == 0)
            Global::g_failedSearches.Increment();
        else if (searchResult == -5)
            Global::g_offPositionSearches.Increment();
        return;
    }
    // Found crops replace the geometry's crops, which SaveFrame then cuts from; in one-step mode
    // only crop A moves.
    PlaceCrop(0, geometry.cropA, geometry.marginsA, SizeOf(still));
    if (Global::g_settings.debugOnestep == 0)
        PlaceCrop(1, geometry.cropB, geometry.marginsB, SizeOf(still));
}

void QueueCaptureThread::PlaceCrop(int which, wxRect& crop, const CropMargins& margins, const wxSize& stillSize)
{
    if (!Inside(crop, stillSize))
        return;
    // E.g. a crop at (100, 50) with margins (8, -4) and an output of 1920 x 1080 becomes (108, 46,
    // 1920, 1080).
    crop = wxRect(crop.x + margins.dx, crop.y + margins.dy, geometry.outputSize.x, geometry.outputSize.y);
    owner.ShowCrop(which, crop);
}

void QueueCaptureThread::RecordSearchOutcome(int type)
{
    // Type 1 sets 1 or 2 and type 2 adds 4 or 8, so 5 means both found and 10 means both failed; a
    // mixed 6 or 9 resets the run that the jam check reads.
    const bool found = searchResult > 0;
    const char* label = nullptr;
    if (type == 1) {
        goodFailStatus = found ? 1 : 2;
        label = found ? "L1G" : "L1F";
    } else if (type == 2) {
        goodFailStatus += found ? 4 : 8;
        goodFailRun = goodFailStatus == 5 || goodFailStatus == 10 ? goodFailRun + 1 : 0;
        label = found ? "L2G" : "L2F";
    } else {
        return;
    }
    DiagnosticFiles::AppendDebug("jamtest.txt", DiagnosticFiles::Format("%s, m_ctsGFstatus, %d\n", label, goodFailRun));
}

void QueueCaptureThread::WriteCaptureLogs(const StillRecord& record)
{
    CaptureLogEntry entry;
    entry.searchResult = searchResult;
    entry.frameCounter = services.FrameCounter();
    entry.scannerFrame = record.info.FrameNumber();
    entry.sensorStatus = record.info.SensorStatus();
    entry.holeCentre = services.LastHoleCentre();
    // The scanner receives position feedback built from this frame's search result and hole
    // centre.
    services.PosFeedback(CaptureLogWriter::PositionFeedback(entry.scannerFrame, searchResult, entry.holeCentre));
    logs.WriteCaptureLogs(entry);
}

void QueueCaptureThread::SaveFrame(const StillRecord& record)
{
    // A processed still is preferred to the raw one when there is one.
    const wxImage& source = record.processedStill ? *record.processedStill : *record.still;
    KeepSource(record);
    const wxSize stillSize = SizeOf(*record.still);
    const bool both = Global::g_settings.debugOnestep == 0;
    for (const wxRect* crop : {&geometry.cropA, both ? &geometry.cropB : nullptr}) {
        if (!crop)
            continue;
        if (Inside(*crop, stillSize)) {
            if (!SavePictureAt(*crop, source, record))
                return;
        } else if (searchResult == 0) {
            RepeatPreviousPicture();
        }
        if (writeFailed || numbersUsedUp)
            return;
    }
}

bool QueueCaptureThread::SavePictureAt(const wxRect& crop, const wxImage& source, const StillRecord& record)
{
    if (!NumberLeft())
        return false;
    // Offsets come from the crop and the size from the output; debugDisplay moves the cut down by
    // adjustFrame rows.
    wxRect area(crop.GetPosition(), geometry.outputSize);
    if (Global::g_settings.debugDisplay != 0)
        area.y += geometry.adjustFrame;
    // Compose: black, with the part of the source under the crop drawn in.
    const wxRect covered = area.Intersect(wxRect(SizeOf(source)));
    // The image is cleared to black only when part of the area lies outside the source, because
    // otherwise the copy fills every pixel.
    wxImage output(geometry.outputSize.x, geometry.outputSize.y, covered != area);
    if (!covered.IsEmpty())
        CopyArea(record.SourceIn(covered), covered, output, covered.GetPosition() - area.GetPosition());
    const int counter = services.FrameCounter();
    const wxSize stillSize = SizeOf(*record.still);
    // With debugSaveImage 4, a copy is written before the contrast is changed, under the IMG
    // prefix.
    if (Global::g_settings.debugSaveImage == 4)
        WriteFrameFile(output, DiagnosticFiles::Join(Global::g_paths.captureDir, FrameName("IMG", counter)), area,
                       stillSize);
    if (!covered.IsEmpty())
        ApplyAutoContrast(output, wxRect(covered.x - area.x, covered.y - area.y, covered.width, covered.height));
    const wxString path = DiagnosticFiles::Join(Global::g_paths.captureDir, FrameName(filePrefix, counter));
    // The trailer names the rows actually cut, so a combine puts the frame back where it was.
    if (!WriteFrameFile(output, path, area, stillSize)) {
        writeFailed = true;
        return false;
    }
    // The counter advances only after the frame file is in place.
    services.CommitFrame();
    return true;
}

void QueueCaptureThread::ApplyAutoContrast(wxImage& picture, const wxRect& region)
{
    const Settings& settings = Global::g_settings;
    if (!settings.autoContrastEnable)
        return;
    // Mode 2 applies contrast to every second picture, starting with the first.
    if (settings.debugAutoContrast == 2) {
        contrastFlip = !contrastFlip;
        if (!contrastFlip)
            return;
    }
    // The mean level of the region decides whether the level tables are rebuilt; one
    // pass gives it and the levels the tables are built from.
    uint8_t* pixels = picture.GetData();
    const int width = picture.GetWidth();
    const RegionLevels levels =
        RegionLevels::Measure(pixels, width, region.x, region.y, region.GetRight() + 1, region.GetBottom() + 1);
    // Whole numbers far below 2^53: the same doubles as summed row by row.
    const double sums[3] = {static_cast<double>(levels.sums[0]), static_cast<double>(levels.sums[1]),
                            static_cast<double>(levels.sums[2])};
    const double count = static_cast<double>(region.width) * region.height;
    // The average of the three channel means: sums of 120000, 110000 and 100000 over 1000 pixels
    // give 110.
    const int mean = static_cast<int>((sums[0] / count + sums[1] / count + sums[2] / count) / 3.0);
    const bool recompute = lastMean < 0 || mean > lastMean + kMeanTolerance || mean < lastMean - kMeanTolerance;
    services.AutoContrast(pixels, width, picture.GetHeight(), region, levels, recompute);
    // The reference mean moves only when the tables are rebuilt, so a slow drift rebuilds them
    // once it exceeds the tolerance.
    if (recompute)
        lastMean = mean;
}

bool QueueCaptureThread::WriteFrameFile(const wxImage& picture, const wxString& path, const wxRect& crop,
                                        const wxSize& still)
{
    const wxString temporary = TemporaryName(path);
    // The trailer is appended to the temporary file, so the renamed file is complete, trailer
    // included.
    bool ok = services.SavePicture(picture, temporary);
    if (ok && services.IsPlusModel())
        ok = AppendTrailer(temporary, crop, still);
    ok = ok && MoveIntoPlace(temporary, path);
    if (!ok) {
        // A half-written file must not pass for a frame.
        std::remove(temporary.fn_str());
        wxLogError("QueueCaptureThread: frame file %s could not be written", path);
    }
    return ok;
}

void QueueCaptureThread::RepeatPreviousPicture()
{
    const int counter = services.FrameCounter();
    // Counter 0 has no previous frame to repeat.
    if (counter <= 0 || !NumberLeft())
        return;
    const wxString previous = FrameName(filePrefix, counter - 1);
    const wxString folder = PlanFolder();
    // The newest ImageData folder is tried first; when no folder holds the previous frame, nothing
    // is written and the counter stays.
    for (int dir = services.DirCounter() - 1; dir >= 0; --dir) {
        const wxString candidate =
            DiagnosticFiles::Join(DiagnosticFiles::Join(folder, wxString::Format("ImageData%03d", dir)), previous);
        if (!wxFileName::FileExists(candidate))
            continue;
        const wxString target = DiagnosticFiles::Join(Global::g_paths.captureDir, FrameName(filePrefix, counter));
        const wxString temporary = TemporaryName(target);
        if (wxCopyFile(candidate, temporary, true) && MoveIntoPlace(temporary, target)) {
            services.CommitFrame();
        } else {
            std::remove(temporary.fn_str());
            wxLogError("QueueCaptureThread: frame file %s could not be written", target);
            writeFailed = true;
        }
        return;
    }
}

void QueueCaptureThread::SaveFailedPicture(const StillRecord& record)
{
    const int counter = services.FrameCounter();
    // Repeated failures at one counter get numbered names: 57 failing twice gives
    // Failed00000057.jpg, then Failed(2)00000057.jpg.
    failedRepeats = counter == failedCounterValue ? failedRepeats + 1 : 1;
    failedCounterValue = counter;
    wxImage marked = record.WholeStill().Copy();
    wxRect band;
    if (Global::g_settings.debugOnestep != 0) {
        band = services.SearchBand();
        // The outline is drawn one band's width to the right of the search band.
        DrawOutline(marked, wxRect(band.GetRight() + 1, band.y, band.width, band.height));
    }
    // 20 points at the still's 72 dots per inch: dots of 4 pixels, 28 pixels high.
    const wxPoint textAt = band.IsEmpty() ? wxPoint(0, 0) : wxPoint(band.GetRight() + 1, (band.GetBottom() + 1) / 2);
    StillText::Draw(marked, wxString::Format("DPI: %d", services.SearchDpi()), textAt, kFailedTextScale);
    const wxString prefix = failedRepeats == 1 ? wxString("Failed") : wxString::Format("Failed(%d)", failedRepeats);
    services.SavePicture(marked, DiagnosticFiles::Join(Global::g_paths.captureDir, FrameName(prefix, counter)));
}

void QueueCaptureThread::KeepSource(const StillRecord& record)
{
    if (Global::g_settings.debugSaveImage == 0 || Global::g_paths.sourceDir.empty())
        return;
    const int type = record.info.ExposureType();
    // Type 0 is kept as B and type 1 as D; type 2 is kept as L only on firmware above 8194, and
    // other types are not kept.
    const char* prefix = type == 0 ? "B" : type == 1 ? "D" : nullptr;
    if (type == 2 && services.FirmwareVersion() > 8194)
        prefix = "L";
    if (prefix)
        services.SavePicture(record.WholeStill(),
                             DiagnosticFiles::Join(Global::g_paths.sourceDir, FrameName(prefix, services.FrameCounter())));
}

void QueueCaptureThread::DumpExposure(const char* prefix, const StillRecord& record)
{
    if (Global::g_settings.debugSaveImage != 0)
        services.SavePicture(record.WholeStill(), DiagnosticFiles::Join(PlanFolder(), FrameName(prefix, 0)));
}

bool QueueCaptureThread::RunJamCheck()
{
    const int type = work.info.ExposureType();
    const int firmware = services.FirmwareVersion();
    // One check per film frame: on type 1 stills for firmware 8195 and above, on type 0 otherwise.
    if (type != (firmware >= 8195 ? 1 : 0))
        return false;
    const FrameInfo shown = Global::g_intake.display.Info();
    JamCheckInput in;
    in.sensorStatus = work.info.SensorStatus();
    in.searchResult = searchResult;
    in.firmware = firmware;
    in.frameCounter = services.FrameCounter();
    in.goodFailRun = goodFailRun;
    in.stuckLimit = Global::g_settings.debugStuckLimit;
    in.previewFrame = shown.FrameNumber();
    in.previewExposure = shown.ExposureType();
    const JamVerdict verdict = jam.CheckJammed(in);
    if (!verdict.missPicture.empty())
        services.SavePicture(work.WholeStill(), verdict.missPicture);
    if (!verdict.jammed)
        return false;
    // The jam state is cleared once a jam is reported, so counting starts again.
    jam.Clear();
    return true;
}

wxString QueueCaptureThread::FrameName(const wxString& prefix, int number) const
{
    // E.g. prefix Scan and number 42 give Scan00000042.jpg.
    return wxString::Format("%s%08d.jpg", prefix, number);
}
