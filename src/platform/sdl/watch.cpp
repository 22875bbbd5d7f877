// The frame records for a page's tests (watch.h), as numbers for the target to
// hand on: a header, then the held keys, the rectangles and the pictures.
#include "watch.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "../input.h"
#include "../platform.h"
#include "target.h"

namespace platform::sdl::watch {
namespace {

bool on = false;
int frame = 0;
std::vector<double> rects, pictures;             // x, y, w, h, r, g, b; file, x, y, r, g, b
std::unordered_map<const ImageData*, int> files; // each file's number, told once

} // namespace

void Start() { on = true; }
bool On() { return on; }

void Rect(float x, float y, float w, float h, int r, int g, int b) {
    if (on) rects.insert(rects.end(), {x, y, w, h, double(r), double(g), double(b)});
}

void Picture(const ImageData& image, float x, float y, int r, int g, int b) {
    if (!on) return;
    auto [at, added] = files.emplace(&image, static_cast<int>(files.size()));
    if (added) target::PublishWatchedFile(at->second, image.file.c_str());
    pictures.insert(pictures.end(), {double(at->second), x, y, double(r), double(g), double(b)});
}

void EndFrame() {
    if (!on) return;
    std::vector<double> n = {
        double(++frame), double(MouseX()), double(MouseY()),
        double(MouseDown(kMouseLeft) | MouseDown(kMouseRight) << 1 | MouseDown(kMouseMiddle) << 2)};
    std::vector<double> keys;
    for (int k = 0; k < input::kKeyCount; k++)
        if (KeyDown(k)) keys.push_back(k);
    n.push_back(static_cast<double>(keys.size()));
    n.push_back(static_cast<double>(rects.size() / 7));
    n.push_back(static_cast<double>(pictures.size() / 6));
    n.insert(n.end(), keys.begin(), keys.end());
    n.insert(n.end(), rects.begin(), rects.end());
    n.insert(n.end(), pictures.begin(), pictures.end());
    target::PublishWatch(n.data(), static_cast<int>(n.size()));
    rects.clear();
    pictures.clear();
}

} // namespace platform::sdl::watch
