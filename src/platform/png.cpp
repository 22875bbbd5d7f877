// PNG decoding with libpng's sequential reader. libpng reports errors by
// longjmp, so every libpng call runs in a frame that owns nothing with a
// destructor; buffers live in the caller's frame and are freed there on any
// outcome. The low-level reader is used rather than the simplified one because
// the simplified one rounds 16-bit channels (we want the high byte) and applies
// the file's gamma, which would move colours away from what the file stores.
//
// Nothing in a file is trusted before it is checked against the file itself:
// the chunk list is walked first, so a small file cannot declare a chunk or a
// picture that would make libpng or us allocate more than the file can hold.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "image.h"

namespace platform {
namespace {

// Deflate cannot compress better than about 1032:1, so a declared size whose
// raw scanlines exceed this many times the file's bytes cannot be real; refusing
// it early keeps a tiny forged file from making us allocate a huge buffer.
constexpr uint64_t kMaxInflateRatio = 1100;
constexpr uint64_t kInflateSlack = 4096; // bytes

constexpr size_t kSignatureBytes = 8;
constexpr size_t kIhdrEnd = 33;                  // signature, IHDR length, type, 13 data bytes, CRC
constexpr size_t kChunkFraming = 12;             // length, type and CRC around a chunk's data
constexpr uint32_t kMaxChunkLength = 0x7fffffff; // the format's own limit
// Ancillary chunks are skipped, but libpng still keeps some in memory before it
// can skip them; these bound what a file full of them can cost.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20; // bytes, any one non-image chunk
constexpr png_uint_32 kMaxCachedChunks = 32;         // ancillary chunks kept per file

// State that must survive a longjmp: owned by DecodePngMemory's frame.
struct Reader {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
    char message[160] = {};
};

struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0;
    size_t rowBytes = 0;
};

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void OnError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

// Warnings (a bad iCCP profile, a damaged ancillary chunk) do not stop decoding
// and would repeat on every such file, so they are dropped.
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->pos) png_error(png, "file ends early (truncated)");
    std::memcpy(data, reader->bytes + reader->pos, length);
    reader->pos += length;
}

// Reads the header and sets up the reduction to 8-bit grey, grey+alpha, RGB or RGBA.
bool ReadHeader(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    // Only IHDR, PLTE, tRNS, IDAT and IEND matter to the game; every other
    // chunk, known to libpng or not, is passed over unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);

    header->width = width;
    header->height = height;
    header->channels = png_get_channels(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadPixels(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info); // checks the CRC of the last image chunk and the end chunk
    return true;
}

// A chunk type for messages: four letters as they are, anything else in hex.
std::string ChunkName(const uint8_t* type) {
    std::string name;
    bool letters = true;
    for (int i = 0; i < 4; i++) {
        const uint8_t c = type[i];
        letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
    char buffer[16];
    if (letters)
        std::snprintf(buffer, sizeof buffer, "'%c%c%c%c'", type[0], type[1], type[2], type[3]);
    else
        std::snprintf(buffer, sizeof buffer, "0x%08x", BigEndian32(type));
    return buffer;
}

// Every chunk up to IEND must fit in the file as declared; a file that stops
// between chunks is left to libpng, which says what is missing.
bool CheckChunks(const uint8_t* bytes, size_t size, std::string& error) {
    for (size_t at = kSignatureBytes; at < size;) {
        if (size - at < kChunkFraming) {
            error = "file ends early (truncated) inside the header of a chunk";
            return false;
        }
        const uint32_t length = BigEndian32(bytes + at);
        const size_t left = size - at - kChunkFraming;
        if (length > kMaxChunkLength || length > left) {
            error = "chunk " + ChunkName(bytes + at + 4) + " declares " + std::to_string(length) +
                    " bytes, but the file holds only " + std::to_string(left) +
                    " more (truncated or forged)";
            return false;
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) break;
        at += kChunkFraming + length;
    }
    return true;
}

// The declared picture against the limits and against what the file can hold.
bool CheckDeclaredSize(const uint8_t* bytes, size_t size, std::string& error) {
    if (std::memcmp(bytes + 12, "IHDR", 4) != 0) return true; // libpng refuses it
    const uint32_t w = BigEndian32(bytes + 16), h = BigEndian32(bytes + 20);
    const std::string declared = "declared size " + std::to_string(w) + "x" + std::to_string(h);
    if (w > uint32_t{kMaxImageSide} || h > uint32_t{kMaxImageSide}) {
        error = declared + " exceeds the limit of " + std::to_string(kMaxImageSide) + " per side";
        return false;
    }
    if (uint64_t{w} * h * 4 > kMaxImageRgbaBytes) {
        error = declared + " would decode to " + std::to_string(uint64_t{w} * h * 4 >> 20) +
                " MiB, more than the limit of " + std::to_string(kMaxImageRgbaBytes >> 20) + " MiB";
        return false;
    }
    // Raw scanlines of the file's own format, at least one filter byte per row.
    const int depth = bytes[24], colorType = bytes[25];
    const int samples = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const uint64_t raw = uint64_t{h} * ((uint64_t{w} * samples * depth + 7) / 8 + 1);
    if (raw > uint64_t{size} * kMaxInflateRatio + kInflateSlack) {
        error = declared + " is impossible for a file of " + std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

} // namespace

bool DecodePngMemory(const uint8_t* bytes, size_t size, DecodedPng& out, std::string& error) {
    out = DecodedPng{};
    if (!bytes || size < kSignatureBytes || png_sig_cmp(bytes, 0, kSignatureBytes) != 0) {
        error = "not a PNG file";
        return false;
    }
    if (size < kIhdrEnd) {
        error = "file ends early (truncated)";
        return false;
    }
    // Checked here, before libpng allocates anything.
    if (!CheckChunks(bytes, size, error) || !CheckDeclaredSize(bytes, size, error)) return false;

    Reader reader;
    reader.bytes = bytes;
    reader.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    png_set_read_fn(png, &reader, OnRead);

    Header header;
    bool ok = ReadHeader(png, info, &header);
    std::vector<png_bytep> rows;
    if (ok) {
        size_t stride = size_t{header.width} * header.channels;
        if (header.channels < 1 || header.channels > 4 || header.rowBytes != stride) {
            std::snprintf(reader.message, sizeof reader.message, "unexpected pixel layout");
            ok = false;
        } else {
            try {
                out.pixels.resize(stride * header.height);
                rows.resize(header.height);
            } catch (const std::bad_alloc&) {
                std::snprintf(reader.message, sizeof reader.message, "out of memory");
                ok = false;
            }
            for (size_t y = 0; ok && y < rows.size(); y++) rows[y] = out.pixels.data() + y * stride;
        }
    }
    if (ok) ok = ReadPixels(png, info, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);

    if (!ok) {
        error = reader.message[0] ? reader.message : "cannot decode";
        out = DecodedPng{};
        return false;
    }
    out.width = static_cast<int>(header.width);
    out.height = static_cast<int>(header.height);
    out.channels = header.channels;
    return true;
}

namespace {

std::string TooLarge(uintmax_t size) {
    return "file of " + std::to_string(size) + " bytes is larger than the limit of " +
           std::to_string(kMaxImageFileBytes);
}

} // namespace

#ifndef _WIN32

// The file is opened without waiting (a FIFO would block an ordinary open until
// a writer came) and judged by what was opened, not by an earlier look at the
// name that it could have been swapped under.
bool DecodePngFile(const std::filesystem::path& file, DecodedPng& out, std::string& error) {
    out = DecodedPng{};
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open: " + std::generic_category().message(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = "cannot read the file's status: " + std::generic_category().message(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file (a FIFO, socket or device)";
        return false;
    }
    const auto size = static_cast<uintmax_t>(st.st_size);
    if (size > kMaxImageFileBytes) {
        error = TooLarge(size);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t got = 0; got < bytes.size();) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file: " + std::generic_category().message(errno);
            return false;
        }
        if (n == 0) {
            bytes.resize(got); // shrank while we read: decode what is there
            break;
        }
        got += static_cast<size_t>(n);
    }
    return DecodePngMemory(bytes.data(), bytes.size(), out, error);
}

#else

bool DecodePngFile(const std::filesystem::path& file, DecodedPng& out, std::string& error) {
    out = DecodedPng{};
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = "is a directory, not a file";
        return false;
    }
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = ec ? "cannot open: " + ec.message() : "not a regular file";
        return false;
    }
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot read the file size: " + ec.message();
        return false;
    }
    if (size > kMaxImageFileBytes) {
        error = TooLarge(size);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = "cannot read the file";
        return false;
    }
    return DecodePngMemory(bytes.data(), bytes.size(), out, error);
}

#endif

} // namespace platform
