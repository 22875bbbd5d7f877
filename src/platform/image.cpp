// Image loading: placeholder until the PNG loader lands. Every load gives null.
#include "image.h"

namespace platform {
namespace {
std::filesystem::path baseDir = ".";
}

int ImageData::CellX(int frame) const {
    int cols = cellW > 0 ? width / cellW : 1;
    return ((firstCell + frame) % cols) * cellW;
}
int ImageData::CellY(int frame) const {
    int cols = cellW > 0 ? width / cellW : 1;
    return ((firstCell + frame) / cols) * cellH;
}

bool DecodePngFile(const std::filesystem::path&, DecodedPng&, std::string& error) {
    error = "not implemented";
    return false;
}
bool DecodePngMemory(const uint8_t*, size_t, DecodedPng&, std::string& error) {
    error = "not implemented";
    return false;
}
void SetBaseDirectory(const std::filesystem::path& dir) { baseDir = dir; }
const std::filesystem::path& BaseDirectory() { return baseDir; }
std::filesystem::path ResolveGamePath(const std::string&) { return {}; }
void ClearImageCache() {}

ImagePtr LoadImage(const std::string&, int) { return nullptr; }
ImagePtr LoadImageStrip(const std::string&, int, int, int, int, int) { return nullptr; }
void MidHandle(const ImagePtr& image) {
    if (!image || !image->data) return;
    image->handleX = image->data->cellW / 2.0f;
    image->handleY = image->data->cellH / 2.0f;
}
int ImageWidth(const ImagePtr& image) { return image && image->data ? image->data->cellW : 0; }
int ImageHeight(const ImagePtr& image) { return image && image->data ? image->data->cellH : 0; }

} // namespace platform
