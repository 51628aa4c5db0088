/*
 * Finds the sprocket hole in a band of a still and derives the picture rectangle from it, and
 * separately measures scan resolution from a still of an empty gate. BuildEdgeRows runs four steps
 * in order: ReadBandLuma, NormaliseLuma, BuildGradient and FlagEdgeRows. FindHoleInBand then looks
 * above and below two probe rows for flagged edges and checks the hole length. It finds the hole's
 * right edge with a brightness threshold, moves the result into still coordinates and builds the
 * frame. SetSearchGeometry and then AllocSearchBuffers must come first. Tracking state carries the
 * hole's columns between searches. Kadrix_FindHoleAndFrmae retries with the band moved up and
 * down.
 */
#include "capture/FrameSearch.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// The luma of whole blocks of sixteen pixels of a row, (3 R + 6 G + B) / 10 as the plain
// loop has it (x / 10 = (x 52429) >> 19 for every x up to 2550); returns the pixels done.
// picks[k][s]: channel k of sixteen pixels from source vector s (bytes 16 s ..), -1 elsewhere.
struct LumaPicks {
    // A -1 lane makes the shuffle write zero, so OR-ing the three shuffles gathers one channel.
    // For k = 0, pixel 5 is byte 15 of vector 0, and pixel 6 is byte 18 - 16 = 2 of vector 1.
    alignas(16) int8_t picks[3][3][16];
    constexpr LumaPicks() : picks{}
    {
        for (int k = 0; k < 3; ++k)
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < 16; ++i) {
                    const int byte = 3 * i + k - 16 * s;
                    picks[k][s][i] = static_cast<int8_t>(byte >= 0 && byte < 16 ? byte : -1);
                }
    }
};
// Built at compile time, so no tables are set up at run time.
constexpr LumaPicks kLumaPicks;

__attribute__((target("avx2"))) int LumaAvx2(const uint8_t* p, int count, int* out)
{
    const auto& picks = kLumaPicks.picks;
    int c = 0;
    // Each step takes 16 pixels, which is 48 bytes; a tail shorter than 16 is left to the caller's
    // plain loop.
    for (; c + 16 <= count; c += 16, p += 48) {
        const __m128i source[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
        __m256i channel[3];
        for (int k = 0; k < 3; ++k) {
            __m128i bytes = _mm_setzero_si128();
            for (int s = 0; s < 3; ++s)
                bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(source[s], _mm_load_si128(
                                                              reinterpret_cast<const __m128i*>(picks[k][s]))));
            // Widened to 16 bits, since the weighted sum reaches 10 * 255 = 2550.
            channel[k] = _mm256_cvtepu8_epi16(bytes);
        }
        // 3 r is r + 2 r, and 6 g is 2 (g + 2 g), using shifts only.
        const __m256i red3 = _mm256_add_epi16(channel[0], _mm256_slli_epi16(channel[0], 1));
        const __m256i green6 = _mm256_slli_epi16(_mm256_add_epi16(channel[1], _mm256_slli_epi16(channel[1], 1)), 1);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(red3, green6), channel[2]);
        const __m256i tenth = _mm256_set1_epi16(static_cast<short>(52429));
        // mulhi gives (sum * 52429) >> 16, and the shift by 3 completes >> 19. For sum 2550 this
        // is 133693950 >> 19 = 255, and for sum 19 it is 996151 >> 19 = 1, matching division by
        // 10.
        const __m256i luma = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, tenth), 3);
        // The low eight lanes are stored, then the high eight, as 32-bit ints.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(luma)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c + 8),
                            _mm256_cvtepu16_epi32(_mm256_extracti128_si256(luma, 1)));
    }
    return c;
}
#endif

// Pixels done by vector code, 0 without it.
int LumaBlocks(const uint8_t* p, int count, int* out)
{
#if defined(__x86_64__)
    // The CPU check runs once per process.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return LumaAvx2(p, count, out);
#else
    (void)p;
    (void)count;
    (void)out;
#endif
    return 0;
}

constexpr int kGradientFloor = 28;   // smaller luma steps are noise
constexpr int kGateColumns = 50;     // columns at each side that see the dark frame of the gate
// The pixel distance across the gate divided by this width gives dots per inch.
constexpr double kGateWidthMm = 7.2;

// Counts the rows in which this column reaches the threshold.
int ColumnsAtLeast(const std::vector<uint8_t>& luma, int width, int height, int column, int threshold)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        n += luma[static_cast<size_t>(y) * width + column] >= threshold;
    return n;
}

// Mean luma of the outer kGateColumns columns on both sides, plus 10. Sides averaging 20 give a
// threshold of 30.
int GateThreshold(const std::vector<uint8_t>& luma, int width, int height)
{
    const int side = std::min(kGateColumns, width);
    long long sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &luma[static_cast<size_t>(y) * width];
        for (int x = 0; x < side; ++x)
            sum += row[x] + row[width - 1 - x];
    }
    return static_cast<int>(sum / (2LL * side * height)) + 10;
}

}  // namespace

bool FrameSearch::MeasureGate(const RgbView& image, int dpiMin, int dpiMax, GateResult& out)
{
    if (!image.IsOk())
        return false;
    const int w = image.width;
    const int h = image.height;
    std::vector<uint8_t> luma(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            luma[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(image.Luma(x, y));
    const int threshold = GateThreshold(luma, w, h);
    // A column counts as bright gate when at least two thirds of its rows reach the threshold.
    const int need = h * 66 / 100;
    int left = 0;
    for (int x = 0; x < w; ++x)
        if (ColumnsAtLeast(luma, w, h, x, threshold) >= need) {
            left = x;
            break;
        }
    int right = 0;
    for (int x = w - 1; x >= 0; --x)
        if (ColumnsAtLeast(luma, w, h, x, threshold) >= need) {
            right = x;
            break;
        }
    const int diff = right - left;
    // If no bright column is found, both sides stay at 0 and diff is 0. If diff is w - 1, the
    // whole width is bright, with no dark sides to place the gate.
    if (diff <= 0 || diff == w - 1)
        return false;
    // 4.1 % of the span is taken off. With left 300 and right 2300, diff is 2000 and margin is 82.
    // Resolution is 1918 * 25.4 / 7.2, about 6766 dpi. gateMm is 341 / 6766 * 25.4, about 1.28 mm.
    const int margin = diff * 41 / 1000;
    const float resolution = static_cast<float>((diff - margin) * 25.4 / kGateWidthMm);
    out.resolution = resolution;
    out.dpi = static_cast<int>(resolution);
    out.gateMm = (left + margin / 2) / static_cast<double>(resolution) * 25.4;
    out.left = left;
    out.right = right;
    // Both bounds are inclusive.
    return resolution >= static_cast<float>(dpiMin) && resolution <= static_cast<float>(dpiMax);
}

// On failure, the previous geometry stays in place.
bool FrameSearch::SetSearchGeometry(int filmFormat, int imageHeight, double widthMm, int dpi)
{
    SearchGeometry geo;
    if (!geo.Compute(filmFormat, imageHeight, widthMm, dpi))
        return false;
    m_geo = geo;
    return true;
}

// Depends on the geometry set by SetSearchGeometry. It drops any tracking, and an empty band
// leaves the search not ready.
void FrameSearch::AllocSearchBuffers()
{
    const size_t cells = static_cast<size_t>(m_geo.bandH) * static_cast<size_t>(m_geo.searchW);
    m_luma.assign(cells, 0);
    m_gradient.assign(cells, 0);
    m_rowFlags.assign(static_cast<size_t>(m_geo.bandH), 0);
    m_tracking = false;
    m_ready = cells > 0;
}

// Reads searchW x bandH pixels from the band's top-left corner. BuildEdgeRows has already checked
// that they lie inside the image.
void FrameSearch::ReadBandLuma(const RgbView& image, const SearchRect& band)
{
    const int w = m_geo.searchW;
    for (int r = 0; r < m_geo.bandH; ++r) {
        const uint8_t* row = image.data + (static_cast<size_t>(band.top + r) * image.width + band.left) * 3;
        int* out = &m_luma[static_cast<size_t>(r) * w];
        const int done = LumaBlocks(row, w, out);
        const uint8_t* p = row + 3 * done;
        // The vector path's leftover pixels, or the whole row without AVX2, with the same integer
        // formula.
        for (int c = done; c < w; ++c, p += 3)
            out[c] = (3 * p[0] + 6 * p[1] + p[2]) / 10;
    }
}

// Stretches the band's darkest to brightest level across 0 .. 255. With min 40 and max 200, 120
// becomes 80 * 255 / 160 = 127. In a flat band, range is forced to 1 and every sample becomes 0.
void FrameSearch::NormaliseLuma()
{
    const auto [lo, hi] = std::minmax_element(m_luma.begin(), m_luma.end());
    const int min = *lo;
    const int range = std::max(*hi - min, 1);
    // Luma is 0 .. 255: one division per level instead of one per sample.
    std::array<int, 256> stretched{};
    for (int v = min; v <= *hi; ++v)
        stretched[static_cast<size_t>(v)] = (v - min) * 255 / range;
    for (int& v : m_luma)
        v = stretched[static_cast<size_t>(v)];
}

void FrameSearch::BuildGradient()
{
    const int w = m_geo.searchW;
    const int h = m_geo.bandH;
    std::fill(m_gradient.begin(), m_gradient.end(), 0);
    // The step is taken across four rows, r - 2 to r + 2, so the two rows at each end keep
    // gradient 0.
    for (int r = 2; r < h - 2; ++r) {
        const int* above = &m_luma[static_cast<size_t>(r - 2) * w];
        const int* below = &m_luma[static_cast<size_t>(r + 2) * w];
        int* out = &m_gradient[static_cast<size_t>(r) * w];
        for (int c = 0; c < w; ++c) {
            const int g = std::abs(below[c] - above[c]);
            out[c] = g < kGradientFloor ? 0 : g;
        }
    }
}

// A row is an edge row when enough columns show a luma step within two rows of it.
void FrameSearch::FlagEdgeRows(int percent)
{
    const int w = m_geo.searchW;
    const int h = m_geo.bandH;
    int first = 0;
    // Without tracking, columns 0 .. w - 2 are scanned. Tracking narrows this to the tracked hole
    // columns, widened by 10 % of the hole width.
    int last = w - 2;
    if (m_tracking) {
        const int m = m_geo.holeWid * 10 / 100;
        first = std::clamp(m_trackLeft - m, 0, w - 1);
        last = std::clamp(m_trackRight + m, 0, w - 1);
    }
    // With holeWid 100 and percent 70, a row needs 63 active columns.
    const int need = static_cast<int>(m_geo.holeWid * 0.9 * percent / 100);
    std::fill(m_rowFlags.begin(), m_rowFlags.end(), 0);
    // An empty column range, or a band too short for the five-row window, leaves every flag at 0.
    if (last < first || h < 5)
        return;
    // window[c]: non-zero gradients of column c in rows r - 2 .. r + 2
    std::vector<int> window(static_cast<size_t>(w), 0);
    const auto addRow = [&](int r, int sign) {
        const int* g = &m_gradient[static_cast<size_t>(r) * w];
        for (int c = first; c <= last; ++c)
            window[c] += sign * (g[c] != 0);
    };
    // Rows 0 .. 3 are preloaded. Each step then adds row r + 2 and drops row r - 3, so the window
    // always spans r - 2 .. r + 2. Rows 0, 1, h - 2 and h - 1 are never flagged.
    for (int r = 0; r < 4; ++r)
        addRow(r, 1);
    for (int r = 2; r <= h - 3; ++r) {
        addRow(r + 2, 1);
        if (r - 3 >= 0)
            addRow(r - 3, -1);
        int count = 0;
        for (int c = first; c <= last; ++c)
            count += window[c] != 0;
        m_rowFlags[r] = count >= need ? 1 : 0;
    }
}

int FrameSearch::BuildEdgeRows(const RgbView& image, const SearchRect& band, int percent)
{
    // The band must lie inside the image and be at least the geometry's search size, or nothing is
    // computed and the buffers keep their old contents.
    if (!m_ready || !image.IsOk() || band.left < 0 || band.top < 0 || band.right > image.width ||
        band.bottom > image.height || band.right - band.left < m_geo.searchW || band.bottom - band.top < m_geo.bandH)
        return -1;
    ReadBandLuma(image, band);
    NormaliseLuma();
    BuildGradient();
    FlagEdgeRows(percent);
    return 0;
}

int FrameSearch::BrightnessThreshold(int percent) const
{
    // Four partial counts: a band of one level (film base) would otherwise wait on the
    // same counter for every sample.
    std::array<std::array<uint32_t, 256>, 4> partial{};
    const size_t n = m_luma.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t k = 0; k < 4; ++k)
            ++partial[k][static_cast<size_t>(std::clamp(m_luma[i + k], 0, 255))];
    for (; i < n; ++i)
        ++partial[0][static_cast<size_t>(std::clamp(m_luma[i], 0, 255))];
    std::array<long long, 256> histogram{};
    for (size_t bin = 0; bin < 256; ++bin)
        histogram[bin] = static_cast<long long>(partial[0][bin]) + partial[1][bin] + partial[2][bin] + partial[3][bin];
    // Walks down from the brightest level until more than percent % of the samples are at or above
    // it, then returns that level minus 3. With 10000 samples and percent 5, passing 500 at level
    // 200 gives 197.
    const long long limit = static_cast<long long>(m_luma.size()) * percent / 100;
    long long sum = 0;
    for (int bin = 255; bin >= 0; --bin) {
        sum += histogram[static_cast<size_t>(bin)];
        if (sum > limit)
            return std::max(bin - 3, 0);
    }
    // Reached only when the limit covers every sample, that is for percent 100 or more.
    return std::max(percent, 0);
}

void FrameSearch::FindEdgesAroundProbes(HoleRecord probes[2], int probeA, int probeB) const
{
    const int h = static_cast<int>(m_rowFlags.size());
    const int rows[2] = {probeA, probeB};
    for (int i = 0; i < 2; ++i) {
        // Probe rows past the band are clamped to its last row. If the probe row is flagged
        // itself, Top and Bottom are both that row, and -1 means no flagged row on that side.
        const int p = std::min(rows[i], h - 1);
        probes[i].Top = probes[i].Bottom = -1;
        for (int r = p; r >= 1; --r)
            if (m_rowFlags[r]) {
                probes[i].Top = r;
                break;
            }
        for (int r = p; r <= h - 1; ++r)
            if (m_rowFlags[r]) {
                probes[i].Bottom = r;
                break;
            }
    }
}

void FrameSearch::FindHoleRightEdge(HoleRecord& record, int threshold) const
{
    record.Left = record.Right = record.Status = -1;
    const int w = m_geo.searchW;
    // Only the hole's interior is summed, 30 rows below Top to 32 rows above Bottom, which keeps
    // its edge rows out.
    const int firstRow = std::max(record.Top + 30, 0);
    const int lastRow = std::min(record.Bottom - 32, m_geo.bandH - 1);
    std::vector<long long> columnSum(static_cast<size_t>(w), 0);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int* row = &m_luma[static_cast<size_t>(r) * w];
        for (int c = 0; c < w; ++c)
            columnSum[c] += row[c];
    }
    // The window is 11 columns; dividing by samples + 1 also works when no rows were summed.
    const long long samples = 11LL * std::max(lastRow - firstRow + 1, 0);
    long long window = 0;
    for (int c = w - 11; c < w; ++c)
        window += c >= 0 ? columnSum[c] : 0;
    // The window at x covers columns x - 10 .. x, moving left one column per step. The first
    // bright window decides. If x lies outside minEdge .. maxEdge, the search stops with Status -1
    // rather than going on.
    for (int x = w - 1; x >= 11; --x) {
        if (window / (samples + 1) >= threshold) {
            if (x >= m_geo.minEdge && x <= m_geo.maxEdge) {
                record.Right = x;
                record.Left = x - m_geo.holeWid;
                record.Status = 1;
            }
            return;
        }
        window += columnSum[x - 11] - columnSum[x];
    }
}

SearchRect FrameSearch::FrameFromHole(const HoleRecord& hole) const
{
    SearchRect frame;
    // Centred on the hole's centre, shifted by holeToFrameX. A hole at 100 .. 200 with frameW 1000
    // and holeToFrameX 400 gives left 150 - 500 + 400 = 50.
    frame.left = (hole.Left + hole.Right) / 2 - m_geo.frameW / 2 + m_geo.holeToFrameX;
    const int centreY = (hole.Top + hole.Bottom) / 2;
    // For format 2, the frame is raised by half a pitch from the hole's centre.
    frame.top = centreY - m_geo.frameH / 2 - (m_geo.format == 2 ? m_geo.halfPitch : 0);
    frame.right = frame.left + m_geo.frameW;
    frame.bottom = frame.top + m_geo.frameH;
    return frame;
}

// The first tracking search fixes the hole's columns; later ones that stray by 6 % of
// the picture width or more keep the fixed columns.
void FrameSearch::ApplyTracking(HoleRecord& hole)
{
    if (!m_tracking) {
        m_trackLeft = hole.Left;
        m_trackRight = hole.Right;
        m_tracking = true;
        return;
    }
    // With frameW 2000, a right edge 120 or more columns from the tracked one is replaced by the
    // tracked columns.
    if (std::abs(m_trackRight - hole.Right) >= m_geo.frameW * 6 / 100) {
        hole.Left = m_trackLeft;
        hole.Right = m_trackRight;
    }
}

int FrameSearch::FindHoleInBand(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type,
                                const BandReader& beforeRead)
{
    if (beforeRead)  // what ReadBandLuma reads
        beforeRead(SearchRect{m_geo.band.left, m_geo.band.top, m_geo.band.left + m_geo.searchW,
                              m_geo.band.top + m_geo.bandH});
    // A fresh search drops tracking, so FlagEdgeRows scans the full width again.
    if (type == kFresh)
        m_tracking = false;
    // The hole's share of the band, times 80. For a 180 x 130 hole in a 700 x 400 band this is 6,
    // so the threshold is the level reached by the brightest 6 %. Edge flagging keeps its default
    // of 70.
    const int percent = m_geo.holeLen * m_geo.holeWid * 80 / std::max(m_geo.bandH * m_geo.searchW, 1);
    if (BuildEdgeRows(image, m_geo.band) == -1)
        return kBandOutside;
    HoleRecord probes[2];
    FindEdgesAroundProbes(probes);
    bool ok[2];
    for (int i = 0; i < 2; ++i) {
        // A probe is accepted when both edges were found and their distance is within 10 % of
        // holeLen. With holeLen 180, edges at 250 and 440 differ by 10, inside the 18 allowed.
        ok[i] = probes[i].Top >= 0 && probes[i].Bottom >= 0 &&
                std::abs((probes[i].Bottom - m_geo.holeLen) - probes[i].Top) <= m_geo.holeLen * 10 / 100;
    }
    // Both probes landed on the same hole, so only the first counts.
    if (probes[0].Top == probes[1].Top && probes[0].Bottom == probes[1].Bottom)
        ok[1] = false;
    for (int i = 0; i < 2; ++i) {
        if (!ok[i])
            continue;
        probes[i].MeasuredTop = probes[i].Top;
        // The top is rebuilt from the bottom edge and the nominal length; the measured one is kept
        // in MeasuredTop.
        probes[i].Top = probes[i].Bottom - m_geo.holeLen;
        probes[i].ProbeOk = 1;
    }
    const int threshold = BrightnessThreshold(percent);
    if (!ok[0] && !ok[1])
        return kNoProbe;
    // Two distinct holes are reported rather than one chosen.
    if (ok[0] && ok[1])
        return kTwoHoles;
    hole = probes[ok[0] ? 0 : 1];
    hole.Kind = 1;
    FindHoleRightEdge(hole, threshold);
    if (hole.Status == -1)
        return kNoRightEdge;
    // Band coordinates become still coordinates.
    hole.Left += m_geo.offsetX;
    hole.Right += m_geo.offsetX;
    hole.Top += m_geo.offsetY;
    hole.Bottom += m_geo.offsetY;
    if (type == kTracking)
        ApplyTracking(hole);
    // The frame uses the rebuilt top; afterwards the record carries the measured top again.
    frame = FrameFromHole(hole);
    hole.Top = hole.MeasuredTop + m_geo.offsetY;
    return kFound;
}

int FrameSearch::SearchShifted(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type, int shift,
                               const BandReader& beforeRead)
{
    // The band is moved only for this search; restoring the saved geometry leaves later searches
    // on the nominal band.
    const SearchGeometry saved = m_geo;
    m_geo.bandTop += shift;
    m_geo.offsetY = m_geo.bandTop;
    m_geo.band.top = m_geo.bandTop;
    m_geo.band.bottom = m_geo.bandTop + m_geo.bandH;
    const int result = FindHoleInBand(image, hole, frame, type, beforeRead);
    m_geo = saved;
    return result;
}

// The nominal band is tried first, then bandShift down and then up. A hit in a moved band returns
// kOffPosition. Any other inner code collapses to kNotFound, which is also returned before the
// buffers are ready.
int FrameSearch::Kadrix_FindHoleAndFrmae(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type,
                                         const BandReader& beforeRead)
{
    if (!m_ready)
        return kNotFound;
    if (FindHoleInBand(image, hole, frame, type, beforeRead) == kFound)
        return kFound;
    if (SearchShifted(image, hole, frame, type, m_geo.bandShift, beforeRead) == kFound)
        return kOffPosition;
    if (SearchShifted(image, hole, frame, type, -m_geo.bandShift, beforeRead) == kFound)
        return kOffPosition;
    return kNotFound;
}
