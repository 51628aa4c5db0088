/*
 * Holds a malloc-owned sample buffer (8 or 16 bits, one to four channels) and moves it through
 * libjpeg: decoding from a file, encoding to a file or a vector, plus bilinear resizing and
 * pasting. Decoding and encoding keep their libjpeg state in a struct whose destructor releases
 * it. Their errors longjmp back to a setjmp in the Run function, which then returns false, and
 * messages go to an optional problem text or the status log. The wx helpers at the end lend and
 * take buffers through Attach and Detach instead of copying pixels.
 */
#include "image/STImage.h"

#include "image/ColumnBlend.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// Written into every JFIF header, in dots per inch since density_unit is 1.
constexpr int kJfifDensity = 200;
// Size of the memory encoder's staging block; full blocks are appended to the vector.
constexpr size_t kMemoryBlock = 64 * 1024;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libjpeg reports errors through this record; the handler jumps back to the operation
// that set `jump`, which then releases the codec and returns false.
struct JpegErrorManager {
    // pub must stay the first member, because the handlers cast cinfo->err back to the whole
    // record.
    jpeg_error_mgr pub;
    jmp_buf jump;
    // Set by a corrupt-data warning, after which a decode that otherwise completes still returns
    // false.
    bool damaged;
    std::string* problem;  // set: messages go here instead of the log
};

// The warnings libjpeg gives for damaged scan data, which it then fills in with grey.
bool IsCorruptDataWarning(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

// The first message of an operation goes to its problem text when it has one; the
// toolkit's log keeps per-thread state for threads it did not start, so helper threads
// leave the logging to their caller.
void Report(JpegErrorManager& err, const std::string& text)
{
    // With a problem text only the first message is kept and later ones are dropped.
    if (!err.problem)
        wxLogStatus("STImage: %s", text);
    else if (err.problem->empty())
        *err.problem = text;
}

void LogJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    Report(*reinterpret_cast<JpegErrorManager*>(cinfo->err), std::string("libjpeg: ") + text);
}

// error_exit must not return into libjpeg; the jump lands in the setjmp of RunDecoder or
// RunEncoder, which returns false.
[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    LogJpegMessage(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings: a file that ends early or whose scan data is damaged is decoded with grey
// filler by libjpeg; we want to know, since a half picture must not pass as a good one.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    // Non-negative levels are informational and trace messages; only warnings, level -1, are
    // handled.
    if (level >= 0)
        return;
    if (IsCorruptDataWarning(cinfo->err->msg_code))
        reinterpret_cast<JpegErrorManager*>(cinfo->err)->damaged = true;
    // num_warnings counts every warning but only the first is reported, so a badly damaged file
    // gives one line.
    if (cinfo->err->num_warnings++ == 0)
        LogJpegMessage(cinfo);
}

void InitErrorManager(JpegErrorManager& err, std::string* problem)
{
    // Starts from libjpeg's standard handlers and replaces the two that would exit or print.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.damaged = false;
    err.problem = problem;
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    // Set only after jpeg_create_decompress, so the destructor never destroys a codec that was not
    // created.
    bool created = false;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Only plain locals below setjmp: a longjmp must not skip a destructor.
bool RunDecoder(Decoder& d, FILE* file, STImage& image, std::string* problem)
{
    InitErrorManager(d.err, problem);
    d.cinfo.err = &d.err.pub;
    // setjmp returns nonzero after an error jump; d lives in the caller, so its destructor still
    // releases the codec.
    if (setjmp(d.err.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // Whole-image buffers (progressive files) beyond this fail instead of growing.
    d.cinfo.mem->max_memory_to_use = STImage::kMaxDecoderBytes;
    jpeg_stdio_src(&d.cinfo, file);
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // Width times height is computed in 64 bits, so two large header dimensions cannot overflow
    // the check.
    if (static_cast<uint64_t>(d.cinfo.image_width) * d.cinfo.image_height > STImage::kMaxJpegPixels) {
        Report(d.err, "a JPEG of " + std::to_string(d.cinfo.image_width) + " x " +
                          std::to_string(d.cinfo.image_height) + " is larger than any still");
        return false;
    }
    // Colour files are asked for as RGB output; one-component files stay grey.
    if (d.cinfo.num_components != 1)
        d.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    // Allocate keeps the buffer when this image already has the same geometry.
    if (!image.Allocate(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height), 8,
                        d.cinfo.output_components))
        return false;
    const size_t rowSize = image.RowSize();
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        // Each scanline is decoded straight into its row of the image buffer.
        JSAMPROW row = image.data + rowSize * d.cinfo.output_scanline;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    // A picture completed with grey filler returns false although image holds it.
    return !d.err.damaged;
}

// A destination that appends to a vector; allocation failures become libjpeg errors.
struct VectorDestination {
    // Also the first member, since the callbacks cast cinfo->dest back to the whole record.
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
    uint8_t block[kMemoryBlock];
};

// A throwing insert becomes false here so no exception crosses libjpeg's C frames; the callers
// raise an out-of-memory error instead.
bool AppendBlock(VectorDestination* dest, size_t length)
{
    try {
        dest->out->insert(dest->out->end(), dest->block, dest->block + length);
        return true;
    } catch (...) {
        return false;
    }
}

void VectorInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = kMemoryBlock;
}

// Called when the block is full, to empty all of it whatever free_in_buffer says; returning TRUE
// means the output did not suspend.
boolean VectorEmpty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!AppendBlock(dest, kMemoryBlock)) {
        // error_exit jumps to the encoder's setjmp, so VectorInit is not reached after a failure.
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    VectorInit(cinfo);
    return TRUE;
}

void VectorTerm(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    // Called by jpeg_finish_compress; only the used part of the last block is appended.
    if (!AppendBlock(dest, kMemoryBlock - dest->pub.free_in_buffer)) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

struct Encoder {
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    bool created = false;
    std::vector<uint8_t> row;  // 16-bit rows reduced to their high bytes
    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

void SetDestination(Encoder& e, FILE* file, VectorDestination* memory)
{
    // With a file, libjpeg's stdio destination is used and memory is ignored.
    if (file) {
        jpeg_stdio_dest(&e.cinfo, file);
        return;
    }
    memory->pub.init_destination = VectorInit;
    memory->pub.empty_output_buffer = VectorEmpty;
    memory->pub.term_destination = VectorTerm;
    e.cinfo.dest = &memory->pub;
}

const uint8_t* EncoderRow(Encoder& e, const STImage& image, int y)
{
    const uint8_t* src = image.data + image.RowSize() * static_cast<size_t>(y);
    // 16-bit rows are copied into e.row taking byte 1 of each sample, the high byte on a
    // little-endian machine.
    if (image.bits != 16)
        return src;
    for (size_t i = 0; i < e.row.size(); ++i)
        e.row[i] = src[2 * i + 1];
    return e.row.data();
}

// The one encoder: either file or memory is given.
bool RunEncoder(Encoder& e, const STImage& image, int quality, bool withComment, FILE* file,
                VectorDestination* memory, std::string* problem)
{
    InitErrorManager(e.err, problem);
    e.cinfo.err = &e.err.pub;
    if (setjmp(e.err.jump))
        return false;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    SetDestination(e, file, memory);
    e.cinfo.image_width = static_cast<JDIMENSION>(image.width);
    e.cinfo.image_height = static_cast<JDIMENSION>(image.height);
    e.cinfo.input_components = image.channels;
    // CanEncode lets only one or three channels reach here: three are RGB, one grey.
    e.cinfo.in_color_space = image.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&e.cinfo);
    // -1 keeps the quality set by jpeg_set_defaults; TRUE limits the quantisation tables to
    // baseline values.
    if (quality != -1)
        jpeg_set_quality(&e.cinfo, quality, TRUE);
    e.cinfo.density_unit = 1;
    e.cinfo.X_density = kJfifDensity;
    e.cinfo.Y_density = kJfifDensity;
    jpeg_start_compress(&e.cinfo, TRUE);
    // The marker must follow jpeg_start_compress; its length includes the terminating zero, which
    // is stored too.
    if (withComment && image.comment)
        jpeg_write_marker(&e.cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(image.comment),
                          static_cast<unsigned>(std::strlen(image.comment) + 1));
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        // The cast only fits libjpeg's signature; input rows are read, not written.
        JSAMPROW row = const_cast<JSAMPROW>(EncoderRow(e, image, static_cast<int>(e.cinfo.next_scanline)));
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

bool CanEncode(const STImage& image)
{
    return image.data && image.width > 0 && image.height > 0 && (image.channels == 1 || image.channels == 3) &&
           (image.bits == 8 || image.bits == 16);
}

bool Encode(const STImage& image, int quality, bool withComment, FILE* file, VectorDestination* memory,
            std::string* problem)
{
    if (!CanEncode(image))
        return false;
    Encoder e;
    // Sized once, before setjmp, for width x channels samples.
    if (image.bits == 16)
        e.row.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.channels));
    return RunEncoder(e, image, quality, withComment, file, memory, problem);
}

// Only a regular file is ours to remove; a device or a pipe is left alone.
void RemovePartialFile(const wxString& path)
{
    std::error_code ec;
    const std::filesystem::path p(path.fn_str().data());
    if (std::filesystem::is_regular_file(p, ec))
        std::filesystem::remove(p, ec);
}

}  // namespace

STImage::~STImage()
{
    std::free(data);
}

size_t STImage::RowSize() const
{
    // Bytes per row with no padding: 16-bit RGB at width 10 gives 16 x 10 / 8 x 3 = 60.
    return static_cast<size_t>(bits) * static_cast<size_t>(width) / 8 * static_cast<size_t>(channels);
}

size_t STImage::BufferSize() const
{
    return RowSize() * static_cast<size_t>(height);
}

bool STImage::Allocate(int w, int h, int bitsPerSample, int channelCount)
{
    // Invalid arguments return false before the old buffer is touched.
    if (w <= 0 || h <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || channelCount < 1 || channelCount > 4)
        return false;
    if (data && w == width && h == height && bitsPerSample == bits && channelCount == channels)
        return true;
    std::free(data);
    width = w;
    height = h;
    bits = bitsPerSample;
    channels = channelCount;
    data = static_cast<uint8_t*>(std::malloc(BufferSize()));
    // The old buffer is already freed, so all four sizes go to zero and the image reads as empty.
    if (!data) {
        width = height = bits = channels = 0;
        return false;
    }
    return true;
}

void STImage::Clear()
{
    if (data)
        std::memset(data, 0, BufferSize());
}

void STImage::Paste(int x, int y, const STImage& src)
{
    if (!data || !src.data || src.bits != bits || src.channels != channels || x < 0 || y < 0)
        return;
    const size_t pixelSize = static_cast<size_t>(bits / 8 * channels);
    // Clipped at the right and bottom edges: a 30-pixel source pasted at x 90 into a 100-pixel
    // image copies 10 columns.
    const int rows = std::min(src.height, height - y);
    const int cols = std::min(src.width, width - x);
    if (rows <= 0 || cols <= 0)
        return;
    for (int r = 0; r < rows; ++r)
        std::memcpy(data + RowSize() * static_cast<size_t>(y + r) + pixelSize * static_cast<size_t>(x),
                    src.data + src.RowSize() * static_cast<size_t>(r), pixelSize * static_cast<size_t>(cols));
}

namespace {

// Two rows of horizontal blends into one row of 8-bit samples. The sums stay below
// 2 550 001, where (x + 0.5) / 10000 in float truncates exactly like the integer division
// (checked over the whole range) and vectorises far better; signed conversions, which the
// vector units have. Once for any x86-64 and once with AVX2, chosen at run time.
inline __attribute__((always_inline)) void BlendRowsBody(const uint32_t* t, const uint32_t* b, uint32_t fy,
                                                         uint8_t* out, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        out[k] = static_cast<uint8_t>(static_cast<int32_t>(
            (static_cast<float>(static_cast<int32_t>(t[k] * (100 - fy) + b[k] * fy)) + 0.5f) * 0.0001f));
}

void BlendRowsPlain(const uint32_t* t, const uint32_t* b, uint32_t fy, uint8_t* out, size_t n)
{
    BlendRowsBody(t, b, fy, out, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void BlendRowsAvx2(const uint32_t* t, const uint32_t* b, uint32_t fy, uint8_t* out,
                                                   size_t n)
{
    BlendRowsBody(t, b, fy, out, n);
}
#endif

void BlendRows(const uint32_t* t, const uint32_t* b, uint32_t fy, uint8_t* out, size_t n)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        BlendRowsAvx2(t, b, fy, out, n);
        return;
    }
#endif
    BlendRowsPlain(t, b, fy, out, n);
}

// Bilinear in hundredths of a source pixel. The horizontal blends of a source row are
// exact integers, kept for the next output row, so the result equals the direct formula
// ((P00 (100 - fx) + P10 fx) (100 - fy) + (P01 (100 - fx) + P11 fx) fy) / 10000.
template <typename Sample>
void ResizeSamples(const STImage& src, STImage& dst)
{
    // Like the column step, the source advance per output row in hundredths, truncated.
    const int stepY = static_cast<int>(static_cast<double>(src.height) / dst.height * 100);
    const int limitY = (src.height - 1) * 100;
    const int ch = src.channels;
    const ColumnBlend columns(src.width, dst.width, ch);
    const size_t rowSamples = static_cast<size_t>(dst.width) * static_cast<size_t>(ch);
    const auto sourceRow = [&](int y) {
        return reinterpret_cast<const Sample*>(src.data) + static_cast<size_t>(y / 100) * src.width * ch;
    };
    std::vector<uint32_t> top(rowSamples), bottom(rowSamples);
    int topRow = -1, bottomRow = -1;
    auto* out = reinterpret_cast<Sample*>(dst.data);
    int sy = 0;
    for (int i = 0; i < dst.height; ++i, sy += stepY) {
        const int y0 = std::clamp(sy / 100 * 100, 0, limitY);
        // At the last source row both rows are the same, so fy blends in no row beyond the image.
        const int y1 = y0 == limitY ? y0 : std::clamp(y0 + 100, 0, limitY);
        // A row pair is blended horizontally only when it changes: with 2 source rows to 4 (stepY
        // 50), outputs 0 and 1 share rows 0 and 1, and at output 2 the old bottom row becomes top
        // by a swap.
        if (y0 != topRow) {
            if (y0 == bottomRow)
                top.swap(bottom), bottomRow = -1;
            else
                columns.Row(sourceRow(y0), top.data());
            topRow = y0;
        }
        if (y1 != bottomRow) {
            columns.Row(sourceRow(y1), bottom.data());
            bottomRow = y1;
        }
        const uint32_t fy = static_cast<uint32_t>(sy % 100);
        const uint32_t* t = top.data();
        const uint32_t* b = bottom.data();
        if constexpr (sizeof(Sample) == 1) {
            BlendRows(t, b, fy, out, rowSamples);
        } else {
            for (size_t k = 0; k < rowSamples; ++k)
                out[k] = static_cast<Sample>((t[k] * (100 - fy) + b[k] * fy) / 10000u);
        }
        out += rowSamples;
    }
}

}  // namespace

bool STImage::ResizeFrom(const STImage& src, int w, int h)
{
    // The result takes the source's depth and channel count, replacing whatever this image held.
    if (!src.data || src.width <= 0 || src.height <= 0 || !Allocate(w, h, src.bits, src.channels))
        return false;
    if (bits == 16)
        ResizeSamples<uint16_t>(src, *this);
    else
        ResizeSamples<uint8_t>(src, *this);
    return true;
}

bool STImage::LoadJpeg(const wxString& path, std::string* problem)
{
    if (path.length() < 2)
        return false;
    FilePtr file(wxFopen(path, "rb"));
    if (!file)
        return false;
    // The file is declared first, so it closes only after d has released libjpeg.
    Decoder d;
    return RunDecoder(d, file.get(), *this, problem);
}

bool STImage::SaveJpeg(const wxString& path, int quality, bool withComment) const
{
    if (!CanEncode(*this))
        return false;
    FilePtr file(wxFopen(path, "wb"));
    if (!file) {
        wxLogStatus("STImage::SaveJpeg: cannot create %s", path);
        return false;
    }
    bool ok = Encode(*this, quality, withComment, file.get(), nullptr, nullptr);
    // fclose can report a failed final write, so it counts too; release keeps FilePtr from closing
    // again.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        wxLogStatus("STImage::SaveJpeg: writing %s failed", path);
        RemovePartialFile(path);
    }
    return ok;
}

bool STImage::EncodeJpeg(std::vector<uint8_t>& out, int quality, bool withComment, std::string* problem) const
{
    out.clear();
    // The destination holds the 64 KB staging block and is allocated on the heap.
    auto dest = std::make_unique<VectorDestination>();
    dest->out = &out;
    return Encode(*this, quality, withComment, nullptr, dest.get(), problem);
}

// The caller now owns the buffer and must release it with free.
uint8_t* STImage::Detach()
{
    uint8_t* buffer = data;
    data = nullptr;
    width = height = bits = channels = 0;
    return buffer;
}

void STImage::Attach(uint8_t* buffer, int w, int h, int bitsPerSample, int channelCount)
{
    // The buffer must come from malloc, since the destructor frees it; sizes are stored unchecked.
    std::free(data);
    data = buffer;
    width = w;
    height = h;
    bits = bitsPerSample;
    channels = channelCount;
}

std::string StandardJpegComment(int firmwareVersion, bool plusModel)
{
    char text[64];
    // The firmware version prints as two 12-bit fields: 0x2005 gives FW:2.005; C1 marks the plus
    // model.
    std::snprintf(text, sizeof text, "SW:2.2(C%d)  FW:%d.%.03d", plusModel ? 1 : 0, (firmwareVersion >> 12) & 0xFFF,
                  firmwareVersion & 0xFFF);
    return text;
}

bool SaveImageJpeg(const wxImage& image, const wxString& path, int quality, const std::string& comment)
{
    if (!image.IsOk())
        return false;
    STImage record;
    // Borrows the wxImage's pixels without a copy; Detach below hands them back before the
    // destructor could free them.
    record.Attach(image.GetData(), image.GetWidth(), image.GetHeight(), 8, 3);
    record.comment = comment.c_str();
    const bool ok = record.SaveJpeg(path, quality, true);
    record.Detach();
    return ok;
}

namespace {

// wxImage holds RGB only: spread each grey sample over three.
bool ExpandGreyToRgb(STImage& record)
{
    // Attach frees the grey buffer and takes the new three-channel one.
    auto* rgb = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(record.width) * record.height * 3));
    if (!rgb)
        return false;
    const size_t count = static_cast<size_t>(record.width) * record.height;
    for (size_t i = 0; i < count; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = record.data[i];
    record.Attach(rgb, record.width, record.height, 8, 3);
    return true;
}

}  // namespace

bool LoadImageJpeg(wxImage& image, const wxString& path)
{
    STImage record;
    if (!record.LoadJpeg(path))
        return false;
    if (record.channels == 1 && !ExpandGreyToRgb(record))
        return false;
    const int w = record.width;
    const int h = record.height;
    // With static_data false wxImage takes the malloc'd buffer and frees it itself, which is why
    // Detach gives it up.
    image = wxImage(w, h, record.Detach(), false);
    return true;
}

bool STImage::ExpandGreyToRgb()
{
    // 8-bit RGB is already fine; any layout other than 8-bit grey is refused.
    if (channels == 3 && bits == 8)
        return true;
    if (channels != 1 || bits != 8)
        return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* rgb = static_cast<uint8_t*>(std::malloc(count * 3));
    if (!rgb)
        return false;
    for (size_t i = 0; i < count; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = data[i];
    Attach(rgb, width, height, 8, 3);
    return true;
}
