/*
 * Turns PNG and JPEG bytes into packed B,G,R,A rows and encodes such rows again. Decode picks a
 * decoder by signature; the decoder checks the size, asks the PixelSink for a buffer of width x
 * height x 4 bytes and fills it, so the same code serves Image and CImageARGB. Library errors jump
 * back to the setjmp in the Stream functions, and their callers hold the library objects and
 * destroy them on success and failure alike. The file functions read a whole file into memory
 * before decoding it.
 */
#include "ImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ImageARGB.h"
#include "ImageHolder.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace ImageFiles {

namespace {

bool SizeAllowed(int64_t width, int64_t height, const Limits& limits) {
    // The sides are checked before the product, which is taken in 64 bits.
    return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
           width * height <= limits.maxPixels;
}

// ---------------------------------------------------------------------------
// PNG: read through libpng's row interface, so that the pixels are taken as
// stored: 16-bit samples are scaled to 8 bits without any gamma change, and a
// gamma conversion happens only when the file gives a gamma of its own (gAMA)
// that is not the sRGB one. Errors longjmp back to the decoder's frame.

struct PngSource {
    const u8* data;
    size_t size;
    // Stays at or below size, which PngRead relies on when it subtracts.
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left, because pos + count could wrap. png_error does not return, so
    // the copy is not reached with too few bytes.
    if (count > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// libpng requires that its error handler does not return. The message is dropped; callers learn
// only that decoding or encoding failed.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Lives outside the function that calls setjmp, so the pointers are still valid for the cleanup
// after a jump.
struct PngDecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source = {nullptr, 0, 0};
};

// Expects png and info to be created already, and leaves destroying them to DecodePng.
bool DecodePngStream(PngDecodeState& st, const PixelSink& sink, const Limits& limits) {
    // Set before the first libpng call that can fail. The jump runs no destructors, so this
    // function keeps only plain locals.
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_set_read_fn(st.png, &st.source, PngRead);
    // A cap of 0 or less becomes 1, as a negative value would turn into a huge unsigned limit.
    const png_uint_32 side = png_uint_32(limits.maxSide > 0 ? limits.maxSide : 1);
    png_set_user_limits(st.png, side, side);
    png_read_info(st.png, st.info);
    const png_uint_32 width = png_get_image_width(st.png, st.info);
    const png_uint_32 height = png_get_image_height(st.png, st.info);
    // libpng was given limits for the sides alone; the total pixel count is checked here, before
    // any buffer is asked for.
    if (!SizeAllowed(width, height, limits)) return false;
    const int colorType = png_get_color_type(st.png, st.info);
    png_set_expand(st.png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(st.png);
    // Palette images carry the colour bit too, so this step is for grey ones.
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(st.png);
    png_set_bgr(st.png);
    png_set_filler(st.png, 0xFF, PNG_FILLER_AFTER);  // opaque alpha where the file has none
    double fileGamma = 0;
    if (png_get_gAMA(st.png, st.info, &fileGamma) && fileGamma > 0) png_set_gamma(st.png, PNG_DEFAULT_sRGB, fileGamma);
    // Gives 7 passes for an interlaced file and 1 otherwise. It has to come before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    // The rows are written width x 4 bytes apart, so any other row length would run past the
    // sink's buffer.
    if (png_get_rowbytes(st.png, st.info) != size_t(width) * 4) return false;
    u8* pixels = sink(int(width), int(height));
    if (!pixels) return false;
    // Each pass of an interlaced file adds pixels to the rows of the passes before, so the buffer
    // must keep its contents between them.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(st.png, pixels + size_t(y) * width * 4, nullptr);
    // Reads on to the end chunk, so a file cut off after its pixels also fails.
    png_read_end(st.png, nullptr);
    return true;
}

bool DecodePng(const u8* data, size_t size, const PixelSink& sink, const Limits& limits) {
    auto st = std::make_unique<PngDecodeState>();
    st->source = {data, size, 0};
    st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!st->png) return false;
    st->info = png_create_info_struct(st->png);
    bool ok = st->info && DecodePngStream(*st, sink, limits);
    // Reached after success, a plain failure or a jump; info may be missing when its creation
    // failed.
    png_destroy_read_struct(&st->png, st->info ? &st->info : nullptr, nullptr);
    return ok;
}

// PNG writing: one pass of the compressor into a growing buffer. The error
// jump is taken only once the handler is left: jumping out of a handler
// would keep its exception alive as the one being handled.
void PngWrite(png_structp png, png_bytep data, png_size_t count) {
    std::vector<u8>* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    bool full = false;
    try {
        out->insert(out->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        full = true;
    }
    if (full) png_error(png, "out of memory");
}

// An empty function and not null, because libpng would then use its own flush, which expects a
// FILE.
void PngFlush(png_structp) {}

struct PngEncodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Appends to out as libpng produces data; after a failure out may hold part of a file, which
// EncodePng clears.
bool EncodePngStream(PngEncodeState& st, const u8* pixels, int width, int height, int pitch,
                     const PngOptions& options, std::vector<u8>& out) {
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_set_write_fn(st.png, &out, PngWrite, PngFlush);
    png_set_IHDR(st.png, st.info, png_uint_32(width), png_uint_32(height), 8,
                 options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.fast) {
        // Level 1 over the "sub" filter: most of the size of the default
        // settings at a small part of their time for drawn frames.
        png_set_compression_level(st.png, 1);
        png_set_filter(st.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(st.png, st.info);
    png_set_bgr(st.png);
    if (!options.alpha) png_set_filler(st.png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
    // The source rows lie pitch bytes apart, so padding behind the pixels is not written.
    for (int y = 0; y < height; ++y)
        png_write_row(st.png, const_cast<png_bytep>(pixels + size_t(y) * size_t(pitch)));
    png_write_end(st.png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// JPEG: errors longjmp back to the decoder's frame; a truncated stream counts
// as an error, so a damaged file answers false instead of a grey remainder.

struct JpegError {
    // Has to stay the first member: JpegErrorExit gets a pointer to the manager and casts it to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so it leaves by the jump.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

// A negative level is a warning. The premature end of the file ends decoding; other warnings are
// counted and decoding goes on.
void JpegMessage(j_common_ptr info, int level) {
    // Warnings about damaged data end the decoding; trace messages are ignored.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
    if (level < 0) info->err->num_warnings++;
}

void JpegOutputMessage(j_common_ptr) {}

// Kept out of the function that calls setjmp, so no local there changes
// between setjmp and longjmp.
struct JpegDecodeState {
    jpeg_decompress_struct info;
    JpegError error;
    // One CMYK row before its conversion; unused for other colour spaces.
    std::vector<u8> row;
    // Tells DecodeJpeg whether there is a decompressor to destroy.
    bool created = false;
};

bool DecodeJpegStream(JpegDecodeState& st, const u8* data, size_t size, const PixelSink& sink,
                      const Limits& limits) {
    // The error handlers and the jump target are set before jpeg_create_decompress, since creating
    // it can already report an error.
    st.info.err = jpeg_std_error(&st.error.manager);
    st.error.manager.error_exit = JpegErrorExit;
    st.error.manager.emit_message = JpegMessage;
    st.error.manager.output_message = JpegOutputMessage;
    if (setjmp(st.error.jump)) return false;
    jpeg_create_decompress(&st.info);
    st.created = true;
    jpeg_mem_src(&st.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&st.info, TRUE) != JPEG_HEADER_OK) return false;
    // Checked on the header's size before decompression starts, and again below on the output size
    // that the buffer is made for.
    if (!SizeAllowed(st.info.image_width, st.info.image_height, limits)) return false;
    // libjpeg turns YCCK into CMYK but neither into BGRA, so those files are converted by hand
    // below. For the rest JCS_EXT_BGRA also sets alpha to 255.
    const bool cmyk = st.info.jpeg_color_space == JCS_CMYK || st.info.jpeg_color_space == JCS_YCCK;
    st.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&st.info);
    const int width = int(st.info.output_width);
    const int height = int(st.info.output_height);
    if (!SizeAllowed(width, height, limits) || st.info.output_components != 4) return false;
    u8* pixels = sink(width, height);
    if (!pixels) return false;
    if (cmyk) st.row.resize(size_t(width) * 4);
    while (st.info.output_scanline < st.info.output_height) {
        u8* out = pixels + size_t(st.info.output_scanline) * size_t(width) * 4;
        // CMYK goes through the spare row; other rows are decoded straight into the sink's buffer.
        JSAMPROW rowPointer = cmyk ? st.row.data() : out;
        if (jpeg_read_scanlines(&st.info, &rowPointer, 1) != 1) return false;
        if (cmyk) {
            // Adobe files store CMYK inverted: each byte is 255 minus the ink.
            const bool inverted = st.info.saw_Adobe_marker;
            for (int x = 0; x < width; ++x) {
                int c = st.row[x * 4], m = st.row[x * 4 + 1], y = st.row[x * 4 + 2],
                    k = st.row[x * 4 + 3];
                // Brings both kinds to 255 minus the ink, so that 255 means no ink and a colour is
                // its channel times k over 255.
                if (!inverted) {
                    c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
                }
                // Adding 127 rounds to the nearest value: y = 120 and k = 140 give 16927 / 255 =
                // 66, where 16800 / 255 would give 65. Yellow ink takes away blue, magenta green
                // and cyan red.
                out[x * 4 + 0] = u8((y * k + 127) / 255);
                out[x * 4 + 1] = u8((m * k + 127) / 255);
                out[x * 4 + 2] = u8((c * k + 127) / 255);
                out[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&st.info);
    return true;
}

bool DecodeJpeg(const u8* data, size_t size, const PixelSink& sink, const Limits& limits) {
    auto st = std::make_unique<JpegDecodeState>();
    // The struct has no initial values of its own, so it starts zeroed.
    std::memset(&st->info, 0, sizeof st->info);
    bool ok = DecodeJpegStream(*st, data, size, sink, limits);
    if (st->created) jpeg_destroy_decompress(&st->info);
    return ok;
}

// ---------------------------------------------------------------------------
// Multi-picture files: the first picture's APP2 "MPF" segment holds a TIFF
// structure whose MP Entry tag lists each picture's size and offset, the
// offsets counted from the TIFF header.

uint32_t Read32(const u8* p, bool little) {
    // The caller checks that 4 bytes are there. Bytes 1, 0, 0, 0 read as 1 when little and as
    // 16777216 when not.
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                        uint32_t(p[3]) << 24
                  : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 |
                        uint32_t(p[0]) << 24;
}
// Bytes 02 B0 read as 0xB002 when little and as 0x02B0 when not.
uint16_t Read16(const u8* p, bool little) {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[1] | p[0] << 8);
}

// Finds picture index, counted from 0, as a range of the whole file. A file without an index and
// one with a damaged index both answer false, and offset and length are set only on success.
bool FindMpfPicture(const u8* data, size_t size, int index, size_t* offset, size_t* length) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        u8 marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9) return false;  // scan data: no index before it
        // The length is big-endian and counts its own two bytes but not the marker. A segment at 2
        // with length 16 is followed by the next marker at 2 + 2 + 16 = 20.
        size_t segment = size_t(data[pos + 2]) << 8 | data[pos + 3];
        // A length below 2 would make bodySize wrap around.
        if (segment < 2 || pos + 2 + segment > size) return false;
        const u8* body = data + pos + 4;
        size_t bodySize = segment - 2;
        // "MPF\0" and at least the 8-byte TIFF header (byte order, magic, IFD offset).
        if (marker == 0xE2 && bodySize >= 12 && std::memcmp(body, "MPF\0", 4) == 0) {
            const u8* tiff = body + 4;
            size_t tiffSize = bodySize - 4;
            // Two bytes of marker, two of length and four of "MPF\0" come before the TIFF header.
            size_t tiffStart = pos + 8;
            bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
            uint32_t ifd = Read32(tiff + 4, little);
            // Written as a subtraction after the first comparison, so a large ifd cannot overflow
            // the check. Two bytes are needed for the entry count.
            if (ifd > tiffSize || tiffSize - ifd < 2) return false;
            uint16_t count = Read16(tiff + ifd, little);
            for (uint32_t e = 0; e < count; ++e) {
                // Entries of 12 bytes follow the 2-byte count: with ifd = 8 they start at 10, 22,
                // 34.
                size_t at = size_t(ifd) + 2 + size_t(e) * 12;
                if (at + 12 > tiffSize) return false;
                if (Read16(tiff + at, little) != 0xB002) continue;  // MP Entry
                // After the tag and type come the value's length in bytes, at 4, and its place
                // from the TIFF header, at 8.
                uint32_t bytes = Read32(tiff + at + 4, little);
                uint32_t where = Read32(tiff + at + 8, little);
                // A picture takes 16 bytes of the table, so index 1 needs at least 32.
                if (bytes % 16 != 0 || uint64_t(index + 1) * 16 > bytes) return false;
                if (where > tiffSize || tiffSize - where < bytes) return false;
                const u8* entry = tiff + where + size_t(index) * 16;
                uint32_t pictureSize = Read32(entry + 4, little);
                uint32_t pictureOffset = Read32(entry + 8, little);
                // The first picture is the file itself and starts at 0; the others are counted
                // from the TIFF header.
                size_t start = index == 0 ? 0 : tiffStart + pictureOffset;
                // start is compared with size first, so size - start cannot wrap. An empty picture
                // is refused too.
                if (start >= size || pictureSize > size - start || pictureSize == 0) return false;
                *offset = start;
                *length = pictureSize;
                return true;
            }
            // An MPF segment without the MP Entry tag ends the search; later segments are not
            // tried.
            return false;
        }
        pos += 2 + segment;
    }
    return false;
}

// ---------------------------------------------------------------------------
// JPEG writing, for tests and seed files.

struct JpegEncodeState {
    jpeg_compress_struct info;
    JpegError error;
    // Allocated by libjpeg with malloc, so EncodeJpeg gives it back with free. Kept here so that
    // it can still be reached after a jump.
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    std::vector<u8> row;
    bool created = false;
};

bool EncodeJpegStream(JpegEncodeState& st, const u8* pixels, int width, int height, int pitch,
                      int quality) {
    st.info.err = jpeg_std_error(&st.error.manager);
    st.error.manager.error_exit = JpegErrorExit;
    st.error.manager.output_message = JpegOutputMessage;
    if (setjmp(st.error.jump)) return false;
    jpeg_create_compress(&st.info);
    st.created = true;
    // buffer and bufferSize describe the finished stream once jpeg_finish_compress has run.
    jpeg_mem_dest(&st.info, &st.buffer, &st.bufferSize);
    st.info.image_width = JDIMENSION(width);
    st.info.image_height = JDIMENSION(height);
    st.info.input_components = 4;
    st.info.in_color_space = JCS_EXT_BGRA;
    // Needs in_color_space to be set, because the defaults are chosen from it; quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults(&st.info);
    jpeg_set_quality(&st.info, quality, TRUE);
    jpeg_start_compress(&st.info, TRUE);
    while (st.info.next_scanline < st.info.image_height) {
        JSAMPROW row = const_cast<u8*>(pixels + size_t(st.info.next_scanline) * size_t(pitch));
        jpeg_write_scanlines(&st.info, &row, 1);
    }
    jpeg_finish_compress(&st.info);
    return true;
}

}  // namespace

FileKind DetectKind(const u8* data, size_t size) {
    static const u8 kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Null or short data falls through to Unknown without being read.
    if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0) return FileKind::Png;
    if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return FileKind::Jpeg;
    return FileKind::Unknown;
}

bool Decode(const u8* data, size_t size, const PixelSink& sink, const Limits& limits) {
    switch (DetectKind(data, size)) {
    case FileKind::Png: return DecodePng(data, size, sink, limits);
    case FileKind::Jpeg: return DecodeJpeg(data, size, sink, limits);
    // Data of an unknown kind fails before the sink is called.
    default: return false;
    }
}

bool DecodeJpegPicture(const u8* data, size_t size, int index, const PixelSink& sink,
                       const Limits& limits) {
    if (index < 0 || DetectKind(data, size) != FileKind::Jpeg) return false;
    size_t offset = 0, length = 0;
    // Without a usable index, picture 0 is the whole file and any other picture fails.
    if (!FindMpfPicture(data, size, index, &offset, &length)) {
        if (index != 0) return false;
        length = size;
    }
    // The index may point at anything, so the range has to start like a JPEG before it is decoded.
    if (DetectKind(data + offset, length) != FileKind::Jpeg) return false;
    return DecodeJpeg(data + offset, length, sink, limits);
}

// On failure out is empty and why, when given, holds the reason; on success why is left alone.
bool ReadFile(const std::string& path, std::vector<u8>& out, size_t maxBytes, std::string* why) {
    out.clear();
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        out.clear();
        return false;
    };
    // Non-blocking, so that opening a FIFO answers at once; only a regular
    // file of a known size is read, never a device or a pipe.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may change errno.
        const int code = errno;
        return fail(code == ENOENT ? std::string("no such file")
                                   : std::string("cannot be opened: ") + std::strerror(code));
    }
    struct stat st;
    // Asks the open descriptor and not the path, so the checks apply to the very file that is
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("not a regular file");
    }
    // Checked before the resize, so a huge file costs no memory.
    if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) {
        close(fd);
        return fail("too large");
    }
    try {
        out.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        close(fd);
        return fail("out of memory");
    }
    size_t got = 0;
    // read may give less than asked for or be interrupted, so it is repeated. A file that shrank
    // meanwhile ends with n = 0 and fails below; bytes added after fstat are not read.
    while (got < out.size()) {
        const ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    if (got != out.size()) return fail("cannot be read");
    return true;
}

bool DecodeToImage(const u8* data, size_t size, Image& out, const Limits& limits) {
    out = Image();
    bool ok = Decode(data, size, [&](int width, int height) -> u8* {
        try {
            out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;  // no exception through the decoders' C code
        }
        out.width = width;
        out.height = height;
        return out.pixels.data();
    }, limits);
    // The sink may have filled out before the failure, so a half-decoded picture is dropped.
    if (!ok) out = Image();
    return ok;
}

bool LoadFile(const std::string& path, Image& out, const Limits& limits) {
    std::vector<u8> bytes;
    if (!ReadFile(path, bytes, limits.maxFileBytes)) {
        // Matches DecodeToImage, which also leaves an empty image on failure.
        out = Image();
        return false;
    }
    return DecodeToImage(bytes.data(), bytes.size(), out, limits);
}

bool EncodePng(const u8* pixels, int width, int height, int pitch, std::vector<u8>& out,
               const PngOptions& options) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    std::unique_ptr<PngEncodeState> st(new (std::nothrow) PngEncodeState);
    if (!st) return false;
    st->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!st->png) return false;
    st->info = png_create_info_struct(st->png);
    bool ok = false;
    try {
        // A first guess of a quarter of the raw size plus 1024 bytes: 1920 x 1080 reserves
        // 2074624. PngWrite grows the vector if that is too little.
        out.reserve(size_t(width) * size_t(height) + 1024);
        ok = st->info && EncodePngStream(*st, pixels, width, height, pitch, options, out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Runs whether encoding worked, failed or threw bad_alloc.
    png_destroy_write_struct(&st->png, st->info ? &st->info : nullptr);
    if (!ok) out.clear();
    return ok;
}

bool WritePng(const std::string& path, const u8* pixels, int width, int height, int pitch,
              const PngOptions& options) {
    std::vector<u8> bytes;
    if (!EncodePng(pixels, width, height, pitch, bytes, options)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes, so
    // an error that shows only then counts as a failure.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool EncodeJpeg(const u8* pixels, int width, int height, int pitch, int quality,
                std::vector<u8>& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    auto st = std::make_unique<JpegEncodeState>();
    std::memset(&st->info, 0, sizeof st->info);
    bool ok = EncodeJpegStream(*st, pixels, width, height, pitch, quality);
    // Copied out before the buffer is freed below.
    if (ok && st->buffer) out.assign(st->buffer, st->buffer + st->bufferSize);
    if (st->created) jpeg_destroy_compress(&st->info);
    std::free(st->buffer);
    return ok;
}

namespace {

// Decodes into a new image of the module's own class; null on any failure.
ZORImageUtility::CImageARGB* DecodeImage(const u8* data, size_t size, int picture,
                                         const Limits& limits) {
    std::unique_ptr<ZORImageUtility::CImageARGB> image;
    // The decoders write rows width x 4 bytes apart into this buffer. A null answer makes them
    // stop with false.
    auto sink = [&](int width, int height) -> u8* {
        image.reset(new (std::nothrow) ZORImageUtility::CImageARGB(width, height));
        return image ? image->GetBuffer() : nullptr;
    };
    // Picture 0 goes through Decode and may be a PNG; later pictures exist only in multi-picture
    // JPEG files.
    bool ok = picture > 0 ? DecodeJpegPicture(data, size, picture, sink, limits)
                          : Decode(data, size, sink, limits);
    // After a failure the unique_ptr deletes the partly filled image.
    if (!ok || !image || !image->GetBuffer()) return nullptr;
    return image.release();
}

// Takes over the image: it ends up in the holder or is deleted when no holder can be made. Null
// passes through, so callers need not check the decoding first.
CImageHolder* WrapInHolder(ZORImageUtility::CImageARGB* image) {
    if (!image) return nullptr;
    CImageHolder* holder = new (std::nothrow) CImageHolder();
    if (!holder) {
        delete image;
        return nullptr;
    }
    holder->ImageARGB = image;
    return holder;
}

}  // namespace

CImageHolder* HolderFromMemory(const u8* data, size_t size, int view, const Limits& limits) {
    if (!data || size == 0) return nullptr;
    // The right view is the second picture of a stereo file; a file with a
    // single picture shows it to both eyes.
    ZORImageUtility::CImageARGB* image = nullptr;
    if (view == 2) image = DecodeImage(data, size, 1, limits);
    // Also reached for view 2 when the file has no second picture or that picture fails to decode.
    if (!image) image = DecodeImage(data, size, 0, limits);
    return WrapInHolder(image);
}

CImageHolder* LoadHolder(const std::string& path, int view, const Limits& limits) {
    std::vector<u8> bytes;
    if (!ReadFile(path, bytes, limits.maxFileBytes)) return nullptr;
    return HolderFromMemory(bytes.data(), bytes.size(), view, limits);
}

// Answers the bare image without a holder, owned by the caller.
ZORImageUtility::CImageARGB* MaskFromMemory(const u8* data, size_t size, const Limits& limits) {
    if (!data || size == 0) return nullptr;
    return DecodeImage(data, size, 0, limits);
}

ZORImageUtility::CImageARGB* LoadMask(const std::string& path, const Limits& limits) {
    std::vector<u8> bytes;
    if (!ReadFile(path, bytes, limits.maxFileBytes)) return nullptr;
    return MaskFromMemory(bytes.data(), bytes.size(), limits);
}

}  // namespace ImageFiles
