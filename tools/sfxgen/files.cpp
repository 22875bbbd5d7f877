// The files sfx/ holds: WAV for effects, Ogg Vorbis for music, both written so that the
// same samples always give the same bytes.
#include "sfx.h"

#include <cstdio>
#include <cstring>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace sfx {

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (const char* c = tag; *c; ++c) b.push_back(uint8_t(*c));
}
// Built byte by byte, so p needs no alignment and the machine's byte order does not matter. The
// caller makes sure that the bytes are there.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// The stream's serial number: any fixed value, so that no two runs differ.
constexpr int kSerial = 0x564B5346;
// Written in place of the library's vendor string, which names its version and date.
constexpr char kVendor[] = "sfxgen";

// A read position over bytes it does not own, handed to vorbisfile in place of an open file. The
// vector must outlive it. pos stays within 0 .. size: MemRead stops at the end and MemSeek refuses
// anything outside.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

size_t MemRead(void* dst, size_t size, size_t count, void* source) {
    Memory* m = static_cast<Memory*>(source);
    size_t want = size * count;
    size_t left = m->bytes->size() - m->pos;
    // Near the end only whole items are handed over, as fread counts them: with 10 bytes left and
    // items of 4, want becomes 8 and the result is 2.
    if (want > left) want = left - left % (size ? size : 1);
    std::memcpy(dst, m->bytes->data() + m->pos, want);
    m->pos += want;
    return size ? want / size : 0;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
    Memory* m = static_cast<Memory*>(source);
    const int64_t size = int64_t(m->bytes->size());
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : size;
    const int64_t p = base + offset;
    // p == size is allowed: seeking to the end and asking MemTell is how vorbisfile learns the
    // length. A refused seek leaves pos where it was.
    if (p < 0 || p > size) return -1;
    m->pos = size_t(p);
    return 0;
}

long MemTell(void* source) { return long(static_cast<Memory*>(source)->pos); }

// The page points into the stream's own buffers, which the next call on that stream may reuse, so
// the bytes are copied out at once.
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples) {
    const uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + data);
    PutTag(b, "RIFF");
    // Counts what follows this field: "WAVE" (4), the format chunk (24), the data header (8) and
    // the samples. For 22050 samples data is 44100 and this is 44136, in a file of 44144 bytes.
    Put32(b, 36 + data);
    PutTag(b, "WAVEfmt ");
    Put32(b, 16);        // the format chunk's size
    Put16(b, 1);         // PCM
    Put16(b, 1);         // channels
    Put32(b, kRate);     // frames per second
    Put32(b, kRate * 2); // bytes per second
    Put16(b, 2);         // bytes per frame
    Put16(b, 16);        // bits per sample
    PutTag(b, "data");
    Put32(b, data);
    for (int16_t s : samples) Put16(b, uint16_t(s));
    return b;
}

bool DecodeWav(const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples, int& rate,
               int& channels, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* c = bytes.data() + pos;
        const uint32_t size = Get32(c + 4);
        // Compared with what is left, which the loop condition keeps from wrapping, because pos +
        // 8 + size could overflow a 32-bit size_t.
        if (size > bytes.size() - pos - 8) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        // Behind the 8-byte chunk header sit the format at 8, channels at 10, rate at 12 and bits
        // per sample at 22, so 16 bytes of content cover them all.
        if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
            if (Get16(c + 8) != 1 || Get16(c + 22) != 16) {
                error = "not 16-bit PCM";
                return false;
            }
            channels = int(Get16(c + 10));
            rate = int(Get32(c + 12));
            haveFormat = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data before the format chunk";
                return false;
            }
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(Get16(c + 8 + 2 * i));
            return true;
        }
        // Chunks start at even offsets: an odd size is followed by a pad byte it does not count,
        // so a chunk of 5 bytes moves pos by 14.
        pos += 8 + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

// Appends to out without clearing it; a caller that encodes again, as EncodePiece does, has to
// empty it first.
bool EncodeOgg(const std::vector<int16_t>& samples, double quality, std::vector<uint8_t>& out,
               std::string& error) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, kRate, float(quality)) != 0) {
        vorbis_info_clear(&vi);
        error = "the Vorbis encoder refused mono at this rate and quality";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, kSerial);

    ogg_packet id, comments, books;
    vorbis_analysis_headerout(&vd, &vc, &id, &comments, &books);
    // Our own comment header: the packet type, "vorbis", the vendor, no comments, framing.
    std::vector<uint8_t> own = {3};
    PutTag(own, "vorbis");
    Put32(own, uint32_t(std::strlen(kVendor)));
    PutTag(own, kVendor);
    Put32(own, 0);
    own.push_back(1);
    // Only the pointer and length are swapped. ogg_stream_packetin copies the bytes, so own has to
    // live no longer than that call.
    comments.packet = own.data();
    comments.bytes = long(own.size());
    ogg_stream_packetin(&os, &id);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &books);
    ogg_page page;
    // The headers on pages of their own, as the format asks.
    while (ogg_stream_flush(&os, &page) != 0) AppendPage(page, out);

    constexpr size_t kChunk = 1024;
    size_t fed = 0;
    bool eos = false;
    while (!eos) {
        if (fed < samples.size()) {
            const size_t n = std::min(kChunk, samples.size() - fed);
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i) buf[0][i] = float(samples[fed + i]) / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            fed += n;
        } else {
            // Writing zero samples tells the encoder that the input has ended. It then marks its
            // last packet, and the page that finishes it sets eos: 1500 samples take passes of
            // 1024, 476 and 0.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is asked for here, since the block goes through the bitrate manager, which
            // hands out the finished packets.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    AppendPage(page, out);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (fed >= samples.size() && !eos) {
            // Everything is in; whatever is left ends the stream.
            while (ogg_stream_flush(&os, &page) != 0) {
                AppendPage(page, out);
                if (ogg_page_eos(&page)) eos = true;
            }
        }
    }
    // The block and the analysis state refer to vi, so it is cleared after them.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

bool DecodeOgg(const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples, int& rate,
               int& channels, std::string& error) {
    Memory m{&bytes, 0};
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    vorbis_info* vi = ov_info(&vf, -1);
    rate = int(vi->rate);
    channels = vi->channels;
    char buf[8192];
    int section = 0;
    samples.clear();
    for (;;) {
        // Little-endian, 2 bytes, signed, which is what Get16 below expects. n counts bytes and
        // may be less than the buffer holds; 0 is the end, and a negative value, even for a mere
        // gap in the data, fails the whole decode.
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n == 0) break;
        if (n < 0) {
            ov_clear(&vf);
            error = "a broken Vorbis packet";
            return false;
        }
        for (long i = 0; i + 1 < n; i += 2)
            samples.push_back(int16_t(Get16(reinterpret_cast<uint8_t*>(buf) + i)));
    }
    ov_clear(&vf);
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It can also report
    // a failure to write the last buffered bytes.
    return std::fclose(f) == 0 && ok;
}

} // namespace sfx
