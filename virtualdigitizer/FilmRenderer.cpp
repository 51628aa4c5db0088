/*
 * Paints one frame of the sensor view into planes whose chroma rows hold one sample per two
 * columns. Render first lets Prepare rebuild the size-dependent tables, but only when the width,
 * height, film kind or resolution changes. BuildColumns then recomputes the per-column facts for
 * the film's current position: hole or not, which picture, where along it, stripe phase and digit
 * glyph bits. Each row is classified once by where it lies across the gate, filled from those
 * column tables and shaded by the separable light fall-off. With a reel, picture rows copy from
 * the reel's slots instead of drawing stripes and numbers.
 */
#include "FilmRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// 5 x 7 digits, one byte per row, bit 4 leftmost.
constexpr uint8_t kGlyphs[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr int kGlyphRows = 7;
// Five glyph columns plus one blank spacer column per digit; DrawNumbers skips column 5 of each
// cell.
constexpr int kCellsPerDigit = 6;
// DigitCount caps at this, so a frame number of seven or more digits shows only its low six:
// 1234567 is drawn as 234567.
constexpr int kMaxDigits = 6;

constexpr uint8_t kMaskY = 8, kLightY = 236, kBaseY = 16, kFrameLineY = 12, kTextY = 178;
// The lamp is warm: less blue, more red than neutral.
constexpr uint8_t kLightU = 115, kLightV = 137;

// Light falls off as 1 - k r^2 along each axis; 8.8 fixed point.
void FallOff(std::vector<uint16_t>& gain, int count, int strength)
{
    gain.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // r maps the centre of cell i onto -1024..1024, so the ends of the axis come out near
        // ±1024 and the middle near 0.
        int64_t r = int64_t(2 * i + 1) * 1024 / count - 1024;  // -1024 .. 1024
        // Gain is 256 (unity) at the centre and about 256 - strength at the ends; with count 4 and
        // strength 70, i = 0 gives r = -768 and gain 256 - 39 = 217.
        gain[size_t(i)] = uint16_t(256 - strength * r * r / (1024 * 1024));
    }
}

// Division rounding towards minus infinity, so positions before frame 0 fall into negative frames
// instead of folding into frame 0: FloorDiv(-1, 900) is -1 where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Index counts from the most significant digit of a digits-long number: for 472 with 3 digits,
// index 0 drops two digits and gives 4.
int DigitOf(int32_t number, int index, int digits)
{
    for (int i = digits - 1; i > index; --i)
        number /= 10;
    return number % 10;
}

// Counts decimal digits, at least 1 and at most kMaxDigits; anything below 10, negatives included,
// counts as one digit.
int DigitCount(int32_t number)
{
    int digits = 1;
    while (number >= 10 && digits < kMaxDigits) {
        number /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

void FilmRenderer::Render(const Job& job, YuvPlanes* planes)
{
    // Prepare must run first: BuildColumns and the row loop index tables that Prepare sizes to the
    // job's width and height.
    Prepare(job);
    BuildColumns(job);
    planes->Resize(job.width, job.height);
    for (int row = 0; row < job.height; ++row) {
        int across = 0;
        RowKind kind = Classify(job, row, &across);
        FillRow(kind, across, planes->Y(row), planes->U(row), planes->V(row));
        // The mask stays dark whatever the light does.
        if (kind != RowKind::Mask)
            Shade(row, planes->Y(row), planes->U(row), planes->V(row));
    }
    // The encoder reads whole 8-row blocks: repeat the last row into the padding.
    for (int row = job.height; row < planes->paddedHeight; ++row) {
        std::memcpy(planes->Y(row), planes->Y(job.height - 1), size_t(job.width));
        std::memcpy(planes->U(row), planes->U(job.height - 1), size_t(job.width / 2));
        std::memcpy(planes->V(row), planes->V(job.height - 1), size_t(job.width / 2));
    }
}

void FilmRenderer::UseReel(const ReelSettings& settings)
{
    m_reelSettings = settings;
    m_reel.reset();
    m_width = 0;  // the next frame prepares the reel at the film's picture size
}

void FilmRenderer::Prepare(const Job& job)
{
    // The gain and geometry tables survive across frames; the per-column tables are refilled by
    // BuildColumns on every frame anyway.
    if (job.width == m_width && job.height == m_height && job.kind == m_kind && job.dpi == m_dpi)
        return;
    m_width = job.width;
    m_height = job.height;
    m_kind = job.kind;
    m_dpi = job.dpi;
    m_geometry = FilmGeometry::For(job.kind, job.dpi);
    // Stronger fall-off along the film (edge gain about 186/256) than across it (about 196/256).
    FallOff(m_columnGain, m_width, 70);
    FallOff(m_rowGain, m_height, 60);
    const size_t half = size_t(m_width / 2);
    m_columnGainHalf.resize(half);
    // Chroma sample i covers columns 2i and 2i+1 and takes the gain of the even one.
    for (size_t i = 0; i < half; ++i)
        m_columnGainHalf[i] = m_columnGain[2 * i];
    m_hole.resize(size_t(m_width));
    m_inPicture.resize(size_t(m_width));
    m_phase.resize(size_t(m_width));
    m_shade.resize(size_t(m_width));
    m_holeHalf.resize(half);
    m_inPictureHalf.resize(half);
    m_pictureV.resize(half);
    m_glyphBits.resize(size_t(m_width) * kMaxDigits);
    m_frameOf.resize(size_t(m_width));
    m_alongPicture.resize(size_t(m_width));
    m_slot.resize(size_t(m_width));
    m_reel.reset();
    // A failed reel leaves m_reel empty and every later path tests m_reel, so frames get stripes
    // and numbers; creation is retried only when Prepare reruns after a size, kind or dpi change
    // or a UseReel call.
    if (!m_reelSettings.Stripes()) {
        std::string problem;
        m_reel = ReelPictures::Create(m_reelSettings, m_geometry.pictureWidth, m_geometry.pictureLength, &problem);
        if (!m_reel)
            std::fprintf(stderr, "virtual digitizer: %s; filming stripes\n", problem.c_str());
    }
}

void FilmRenderer::BuildColumns(const Job& job)
{
    const FilmGeometry& g = m_geometry;
    // Same cell size as DrawNumbers uses across the film; here it sets the height of the glyph
    // rows along the picture.
    const int cell = std::max(2, g.pictureWidth / 40);
    const int textTop = g.pictureLength / 10;
    for (int x = 0; x < m_width; ++x) {
        // Maps the output column back to full-frame pixels: at width 1088, column x samples
        // full-frame position 2x.
        int64_t along = int64_t(x) * FilmGeometry::kFullWidth / m_width;
        // The film runs top to bottom after the quarter turn: the next frame comes from the left.
        int64_t s = job.position + FilmGeometry::kCentre - along;
        // frame is the picture nearest to s and offset stays within half a pitch of its centre;
        // with position 0 the full-frame centre column has s = 0, frame 0 and offset 0.
        int64_t frame = FloorDiv(s + g.pitch / 2, g.pitch);
        int64_t offset = s - frame * g.pitch;  // -pitch/2 .. pitch/2
        int64_t holeS = s + g.holeOffset;
        // The same nearest-period reduction for the holes, shifted by holeOffset because a hole
        // need not sit on its picture's centre.
        int64_t holeOffset = holeS - FloorDiv(holeS + g.pitch / 2, g.pitch) * g.pitch;
        // Half-open window exactly holeLength wide even when that is odd: length 7 spans offsets
        // -3..3.
        m_hole[size_t(x)] = holeOffset >= -g.holeLength / 2 && holeOffset < g.holeLength - g.holeLength / 2;
        // top runs from 0 at the picture's leftmost column to pictureLength - 1; offset 0 gives
        // pictureLength/2 - 1.
        int64_t top = g.pictureLength / 2 - 1 - offset;
        // Frames outside 0 .. reelFrames-1 are leader: no content, no number and no reel slot.
        bool inPicture = top >= 0 && top < g.pictureLength && frame >= 0 && frame < job.reelFrames;
        m_inPicture[size_t(x)] = inPicture;
        // Adding 23 per frame shifts the stripes between neighbouring frames; the phase wraps at
        // 256 and only its bit 6 is used.
        m_phase[size_t(x)] = uint8_t(top / 2 + frame * 23);
        // Brightness ramps from 0 at the picture's top to at most 89 at its bottom.
        m_shade[size_t(x)] = uint8_t(inPicture ? top * 90 / g.pictureLength : 0);
        m_frameOf[size_t(x)] = inPicture ? int32_t(frame) : -1;
        m_alongPicture[size_t(x)] = int32_t(top);
        uint8_t* bits = &m_glyphBits[size_t(x) * kMaxDigits];
        // Cleared first so columns without text, and digit positions past the number's length,
        // draw nothing.
        std::memset(bits, 0, kMaxDigits);
        // Truncating division would put positions just before textTop into glyph row 0, so the
        // test below also requires top >= textTop.
        int glyphRow = int(top - textTop) / cell;
        if (inPicture && top >= textTop && glyphRow < kGlyphRows) {
            int digits = DigitCount(int32_t(frame));
            for (int d = 0; d < digits; ++d)
                bits[d] = kGlyphs[DigitOf(int32_t(frame), d, digits)][glyphRow];
        }
    }
    // Slots are read from m_frameOf, so they are assigned only after the whole column pass.
    if (m_reel)
        AssignReelSlots();
    for (int i = 0; i < m_width / 2; ++i) {
        m_holeHalf[size_t(i)] = m_hole[size_t(2 * i)];
        m_inPictureHalf[size_t(i)] = m_inPicture[size_t(2 * i)];
        // V falls from 160 at the picture's top to 131 at its bottom (160 - 89/3).
        m_pictureV[size_t(i)] = uint8_t(160 - m_shade[size_t(2 * i)] / 3);
    }
}

FilmRenderer::RowKind FilmRenderer::Classify(const Job& job, int row, int* across) const
{
    const FilmGeometry& g = m_geometry;
    // Rows map to sensor across positions from the top down: row 0 is the highest position, and at
    // height 972 row r reads position 1943 - 2r.
    int sensorAcross = FilmGeometry::kFullHeight - 1 - row * FilmGeometry::kFullHeight / m_height;
    if (sensorAcross < g.gateLeft || sensorAcross >= g.gateRight)
        return RowKind::Mask;
    if (!job.filmInGate)
        return RowKind::Light;
    // Jitter moves the film, not the gate, so it applies only once the row is known to lie inside
    // the opening.
    int filmAcross = sensorAcross - job.acrossJitter;
    // The gap between the gate's edge and the film's edge is lit.
    if (filmAcross < g.filmEdge)
        return RowKind::Light;
    // Bands are tested in the order film edge, holes, picture; whatever else lies on the film is
    // bare base.
    if (filmAcross >= g.holeLeft && filmAcross < g.holeLeft + g.holeWidth)
        return RowKind::Holes;
    if (filmAcross >= g.pictureLeft && filmAcross < g.pictureLeft + g.pictureWidth) {
        *across = filmAcross - g.pictureLeft;
        return RowKind::Picture;
    }
    return RowKind::Base;
}

void FilmRenderer::FillRow(RowKind kind, int across, uint8_t* y, uint8_t* u, uint8_t* v) const
{
    const int half = m_width / 2;
    // Mask, light and base rows are uniform and filled with memset; the chroma planes hold half as
    // many samples as luma.
    switch (kind) {
    case RowKind::Mask:
        std::memset(y, kMaskY, size_t(m_width));
        std::memset(u, 128, size_t(half));
        std::memset(v, 128, size_t(half));
        return;
    case RowKind::Light:
        std::memset(y, kLightY, size_t(m_width));
        std::memset(u, kLightU, size_t(half));
        std::memset(v, kLightV, size_t(half));
        return;
    case RowKind::Base:
        std::memset(y, kBaseY, size_t(m_width));
        std::memset(u, 127, size_t(half));
        std::memset(v, 131, size_t(half));
        return;
    case RowKind::Holes:
        FillHoles(y, u, v);
        return;
    case RowKind::Picture:
        FillPicture(across, y, u, v);
        return;
    }
}

void FilmRenderer::FillHoles(uint8_t* __restrict y, uint8_t* __restrict u, uint8_t* __restrict v) const
{
    const int width = m_width, half = m_width / 2;
    const uint8_t* __restrict hole = m_hole.data();
    const uint8_t* __restrict holeHalf = m_holeHalf.data();
    // Outside a hole the row shows film base; chroma reads the even-column copy of the hole table.
    for (int x = 0; x < width; ++x)
        y[x] = hole[x] ? kLightY : kBaseY;
    for (int i = 0; i < half; ++i) {
        u[i] = holeHalf[i] ? kLightU : 127;
        v[i] = holeHalf[i] ? kLightV : 131;
    }
}

// Each frame in view gets its picture once; the columns of one frame lie side by side.
void FilmRenderer::AssignReelSlots()
{
    // Slot is asked once each time the frame changes during the scan; columns between pictures
    // keep the last slot, which FillReelPicture never reads because it paints them as frame line.
    int frame = -1, slot = 0;
    for (int x = 0; x < m_width; ++x) {
        const int32_t f = m_frameOf[size_t(x)];
        if (f >= 0 && f != frame) {
            frame = f;
            slot = m_reel->Slot(f);
        }
        m_slot[size_t(x)] = uint8_t(slot);
    }
}

void FilmRenderer::FillReelPicture(int across, uint8_t* __restrict y, uint8_t* __restrict u,
                                   uint8_t* __restrict v) const
{
    // Row pointers for this across position are fetched once per slot, so the column loops only
    // index by along position.
    const uint8_t* ys[ReelPictures::kSlots];
    const uint8_t* us[ReelPictures::kSlots];
    const uint8_t* vs[ReelPictures::kSlots];
    for (int s = 0; s < ReelPictures::kSlots; ++s) {
        ys[s] = m_reel->Y(s, across);
        us[s] = m_reel->U(s, across);
        vs[s] = m_reel->V(s, across);
    }
    const int32_t* along = m_alongPicture.data();
    const uint8_t* slot = m_slot.data();
    for (int x = 0; x < m_width; ++x)
        y[x] = m_inPicture[size_t(x)] ? ys[slot[x]][along[x]] : kFrameLineY;
    for (int i = 0; i < m_width / 2; ++i) {
        const int x = 2 * i;
        // Chroma uses the slot and along position of the even column.
        u[i] = m_inPictureHalf[size_t(i)] ? us[slot[x]][along[x]] : 127;
        v[i] = m_inPictureHalf[size_t(i)] ? vs[slot[x]][along[x]] : 131;
    }
}

void FilmRenderer::FillPicture(int across, uint8_t* __restrict y, uint8_t* __restrict u,
                               uint8_t* __restrict v) const
{
    // The reel path returns here, before the stripes and the frame number.
    if (m_reel) {
        FillReelPicture(across, y, u, v);
        return;
    }
    const int width = m_width, half = m_width / 2;
    // U rises across the picture from 104 to at most 127, tinting the strip from one edge to the
    // other.
    const uint8_t rowU = uint8_t(104 + across * 24 / m_geometry.pictureWidth);
    const uint8_t rowPhase = uint8_t(across / 2);
    const uint8_t* __restrict phase = m_phase.data();
    const uint8_t* __restrict shade = m_shade.data();
    const uint8_t* __restrict inPicture = m_inPicture.data();
    const uint8_t* __restrict inPictureHalf = m_inPictureHalf.data();
    const uint8_t* __restrict pictureV = m_pictureV.data();
    for (int x = 0; x < width; ++x) {
        // The sum grows one step per two pixels along either axis, so the bands run diagonally and
        // flip every 64 steps.
        uint8_t stripe = uint8_t(rowPhase + phase[x]) & 0x40 ? 40 : 0;
        // Luma spans 40 to 40 + 89 + 40 = 169.
        uint8_t value = uint8_t(40 + shade[x] + stripe);
        y[x] = inPicture[x] ? value : kFrameLineY;
    }
    for (int i = 0; i < half; ++i) {
        u[i] = inPictureHalf[i] ? rowU : 127;
        v[i] = inPictureHalf[i] ? pictureV[i] : 131;
    }
    // Digits go over the finished luma of the row, so text wins over stripes.
    DrawNumbers(across, y);
}

// The frame number, upright after the quarter turn: glyph columns run across the
// film, glyph rows along it.
void FilmRenderer::DrawNumbers(int across, uint8_t* y) const
{
    const int cell = std::max(2, m_geometry.pictureWidth / 40);
    const int left = m_geometry.pictureWidth / 10;
    int column = (across - left) / cell;
    // across is tested against left before dividing, since truncating division would put positions
    // just before it into column 0; the spacer column and anything past kMaxDigits digits draw
    // nothing.
    if (across < left || column >= kCellsPerDigit * kMaxDigits || column % kCellsPerDigit == 5)
        return;
    // With cell 3, column 7 is digit 1, glyph column 1, so bit 3.
    const size_t digit = size_t(column / kCellsPerDigit);
    const int bit = 4 - column % kCellsPerDigit;
    // Column x's bits for this digit sit at x * kMaxDigits + digit.
    const uint8_t* __restrict bits = m_glyphBits.data() + digit;
    uint8_t* __restrict out = y;
    for (int x = 0; x < m_width; ++x)
        if (bits[size_t(x) * kMaxDigits] >> bit & 1)
            out[x] = kTextY;
}

// Fall-off of the light towards the corners, for luma and colour alike. Local
// restrict pointers let the loops vectorise (the planes are bytes, which may alias).
void FilmRenderer::Shade(int row, uint8_t* __restrict y, uint8_t* __restrict u, uint8_t* __restrict v)
{
    const uint32_t rowGain = m_rowGain[size_t(row)];
    const int width = m_width, half = m_width / 2;
    const uint16_t* __restrict columnGain = m_columnGain.data();
    const uint16_t* __restrict columnGainHalf = m_columnGainHalf.data();
    for (int x = 0; x < width; ++x)
        y[x] = uint8_t(y[x] * uint32_t(uint16_t(columnGain[x] * rowGain >> 8)) >> 8);
    for (int i = 0; i < half; ++i) {
        int gain = int(columnGainHalf[i] * rowGain >> 8);
        // Chroma is scaled around neutral 128, so colour fades with the light instead of shifting.
        u[i] = uint8_t(128 + ((u[i] - 128) * gain >> 8));
        v[i] = uint8_t(128 + ((v[i] - 128) * gain >> 8));
    }
}
