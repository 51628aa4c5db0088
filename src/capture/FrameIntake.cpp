#include "capture/FrameIntake.h"

#include "capture/DiagnosticFiles.h"

#include <ILenscore.h>

#include <wx/dir.h>
#include <wx/filefn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Global {
FrameIntake g_intake;
}

namespace {
// Output rows turned per pass: the source rows of a strip stay in cache.
constexpr int kStripRows = 24;
constexpr int kBlockColumns = 64;

// One output pixel from buffer pixel in, B G R to R G B.
inline void TurnPixel(const uint8_t* in, uint8_t* out)
{
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
}

// Output rows y0 .. y1, columns x0 .. x1, pixel by pixel.
void TurnPlain(const uint8_t* pixels, size_t inStride, uint8_t* out, size_t outStride, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(x0) * inStride + static_cast<size_t>(y) * 3;
        uint8_t* dst = out + static_cast<size_t>(y) * outStride + static_cast<size_t>(x0) * 3;
        for (int x = x0; x < x1; ++x, in += inStride, dst += 3)
            TurnPixel(in, dst);
    }
}

#if defined(__x86_64__)
bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Four buffer rows of four pixels become four output rows of four pixels: each row is
// widened to 4-byte R G B pixels, the 4 x 4 block of 32-bit pixels is transposed, and
// each output row is narrowed again and stored as exactly 12 bytes. Reads 16 bytes of
// each buffer row, 4 beyond the block.
__attribute__((target("ssse3"))) void TurnBlock4(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride)
{
    const __m128i widen = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m128i r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride)), widen);
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
    const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                             _mm_unpackhi_epi64(t2, t3)};
    for (int i = 0; i < 4; ++i) {
        const __m128i packed = _mm_shuffle_epi8(rows[i], narrow);
        uint8_t* dst = out + i * outStride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(dst + 8, &last, 4);
    }
}

// Output rows y0 .. y1, columns x0 .. x1 in 4 x 4 blocks as far as they fit whole (and
// their reads stay inside the buffer row); the rest pixel by pixel.
__attribute__((target("ssse3"))) void TurnBlocks(const uint8_t* pixels, int width, size_t inStride, uint8_t* out,
                                                 size_t outStride, int x0, int x1, int y0, int y1)
{
    const int yEnd = y0 + std::max(0, std::min(y1, width - 2) - y0) / 4 * 4;  // 16-byte reads end in the row
    const int xEnd = x0 + (x1 - x0) / 4 * 4;
    for (int y = y0; y < yEnd; y += 4)
        for (int x = x0; x < xEnd; x += 4)
            TurnBlock4(pixels + static_cast<size_t>(x) * inStride + static_cast<size_t>(y) * 3, inStride,
                       out + static_cast<size_t>(y) * outStride + static_cast<size_t>(x) * 3, outStride);
    TurnPlain(pixels, inStride, out, outStride, xEnd, x1, y0, yEnd);
    TurnPlain(pixels, inStride, out, outStride, x0, x1, yEnd, y1);
}
#endif
}

void FrameIntake::OnFrame(const uint8_t* pixels, int32_t, const BitmapInfoHeader* header, const uint8_t* statusBlock)
{
    // Nothing may escape into the library's thread; a picture that cannot be allocated
    // drops this frame only.
    try {
        Global::g_intake.Receive(pixels, header, statusBlock);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame dropped: %s\n", error.what());
    }
}

void FrameIntake::SetHost(IIntakeHost* newHost)
{
    host = newHost;
}

void FrameIntake::ResetLostWatch()
{
    lostWatch.Reset();
    logPosition = 0;
}

void FrameIntake::Receive(const uint8_t* pixels, const BitmapInfoHeader* header, const uint8_t* statusBlock)
{
    IIntakeHost* const current = host.load();
    if (!current || !pixels || !header || header->biWidth <= 0 || header->biHeight == 0)
        return;
    current->EnterStreamingThread();
    const int width = header->biWidth;
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const FrameInfo info = FrameInfo::FromBlock(statusBlock);
    if (current->ScanMode() == 2)
        ReceiveStill(*current, pixels, width, height, info);
    else
        ReceivePreview(*current, pixels, width, height, info);
    latest.Store(info);
}

wxImage FrameIntake::SampleFrame(const uint8_t* pixels, int width, int height, int outW, int outH)
{
    wxImage sample(outW, outH, false);
    uint8_t* out = sample.GetData();
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < outH; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y * height / outH) * stride;
        for (int x = 0; x < outW; ++x, out += 3) {
            const uint8_t* in = row + static_cast<size_t>(x * width / outW) * 3;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return sample;
}

wxImage FrameIntake::TurnFrame(const uint8_t* pixels, int width, int height)
{
    // Output pixel (x, y) is buffer row x, column y: the bottom-up frame turned clockwise.
    // Strips of output rows, and within a strip blocks of output columns, so that the
    // source rows of a block stay in cache while each output row is written in sequence.
    const int outW = height;
    const int outH = width;
    wxImage still(outW, outH, false);
    uint8_t* out = still.GetData();
    const size_t inStride = static_cast<size_t>(width) * 3;
    const size_t outStride = static_cast<size_t>(outW) * 3;
    for (int y0 = 0; y0 < outH; y0 += kStripRows) {
        const int y1 = std::min(outH, y0 + kStripRows);
        for (int x0 = 0; x0 < outW; x0 += kBlockColumns) {
            const int x1 = std::min(outW, x0 + kBlockColumns);
#if defined(__x86_64__)
            if (HasSsse3()) {
                TurnBlocks(pixels, width, inStride, out, outStride, x0, x1, y0, y1);
                continue;
            }
#endif
            TurnPlain(pixels, inStride, out, outStride, x0, x1, y0, y1);
        }
    }
    return still;
}

void FrameIntake::ReceivePreview(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info)
{
    wxImage turned = SampleFrame(pixels, width, height, kPreviewSampleW, kPreviewSampleH).Rotate90(true);
    wxImage adjusted = turned.Copy();
    host.AdjustImage(adjusted);
    auto raw = std::make_shared<const wxImage>(turned.Scale(kPreviewShownW, kPreviewShownH));
    auto processed = std::make_shared<const wxImage>(adjusted.Scale(kPreviewShownW, kPreviewShownH));
    display.PublishPreview(std::move(raw), std::move(processed), info);
    host.RepaintPreview();
}

void FrameIntake::ReceiveStill(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info)
{
    // A new picture for every frame: pictures already published or queued stay as they are.
    auto still = std::make_shared<wxImage>(TurnFrame(pixels, width, height));
    DumpStill(host, *still, info);
    const int firmware = host.FirmwareVersion();
    if (firmware > 8194)
        WatchExposures(host, info);
    if (host.IsPlusModel() && info.ExposureType() != 0)
        display.PublishStill(still, info);
    if (info.ExposureType() == 0) {
        // Adjusted before anyone else sees its pixels; the still, its processed picture and
        // the preview are then one and the same picture. The adjustments are only owed here:
        // each reader has the part it reads corrected first, so the capture worker corrects
        // the search band and the crop rather than all of the still.
        lastPending = host.DeferAdjustment(*still);
        lastProcessed = still;
        display.PublishStill(still, info, lastPending);
    }
    StillRecord record;
    record.info = info;
    record.still = std::move(still);
    record.processedStill = lastProcessed;
    record.pending = lastPending;
    stills.Push(std::move(record));
}

void FrameIntake::DumpStill(IIntakeHost& host, const wxImage& still, const FrameInfo& info)
{
    const wxString folder = DiagnosticFiles::DebugFolder();
    if (folder.empty())
        return;
    if (!debugFolderCleared) {
        debugFolderCleared = true;
        wxArrayString old;
        wxDir::GetAllFiles(folder, &old, "*.*", wxDIR_FILES);
        for (const wxString& file : old)
            wxRemoveFile(file);
    }
    const std::string name = DiagnosticFiles::Format("image_sn[%d]_ev[%d]_(%d).jpg", info.FrameNumber(),
                                                     info.ExposureType(), host.FrameCounter());
    host.SavePicture(still, DiagnosticFiles::Join(folder, name));
}

void FrameIntake::WatchExposures(IIntakeHost& host, const FrameInfo& info)
{
    const int type = info.ExposureType();
    if (lostWatch.Observe(type, host.FirmwareVersion()) == LostStillWatch::Action::SignalScanner)
        host.SignalLostStills();
    if (type == FrameInfo::kExposureNone || DiagnosticFiles::KxLogPath().empty())
        return;
    const bool expectedTwo = logPosition == 2;
    LostStillWatch::Advance(logPosition, type);
    std::string line =
        DiagnosticFiles::Format("image_sn[%d]_ev[%d]_(%d).jpg\n", info.FrameNumber(), type, host.FrameCounter());
    if (type == 2 && expectedTwo)
        line += "\n";
    DiagnosticFiles::AppendKxLog(line);
}
