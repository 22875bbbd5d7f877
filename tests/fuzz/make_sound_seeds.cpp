// Writes the seed corpus of the sound fuzz target: small WAVs of each sample
// format the loader takes and a few it refuses, then every file of sfx/ as the
// game would load it. Each seed is a kind byte (0 effect, 1 music) and a file.
//   make_sound_seeds SFX_DIR OUT_DIR
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
    Bytes w;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag4 = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    const uint32_t data = frames * block;
    tag4("RIFF");
    put32(36 + data);
    tag4("WAVE");
    tag4("fmt ");
    put32(16);
    put16(tag);
    put16(channels);
    put32(rate);
    put32(rate * block);
    put16(block);
    put16(bits);
    tag4("data");
    put32(data);
    for (uint32_t i = 0; i < data; i++) w.push_back(static_cast<uint8_t>(i * 37));
    return w;
}

void Write(const fs::path& file, uint8_t kind, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.put(static_cast<char>(kind));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const fs::path sfx = argv[1], out = argv[2];
    fs::create_directories(out);
    Write(out / "mono16.seed", 0, Wav(1, 1, 22050, 16, 200));
    Write(out / "stereo8.seed", 0, Wav(1, 2, 11025, 8, 100));
    Write(out / "float.seed", 0, Wav(3, 2, 48000, 32, 100));
    Write(out / "pcm24.seed", 0, Wav(1, 1, 44100, 24, 100));
    Bytes cut = Wav(1, 1, 22050, 16, 200);
    cut.resize(cut.size() - 150);
    Write(out / "cut.seed", 0, cut);
    Write(out / "adpcm.seed", 0, Wav(2, 1, 22050, 4, 200));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sfx, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".wav" && ext != ".ogg") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        Write(out / (entry.path().filename().string() + ".seed"), ext == ".ogg" ? 1 : 0, bytes);
    }
    return 0;
}
