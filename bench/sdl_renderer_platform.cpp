// The window and drawing half of platform.h over SDL2's own SDL_Renderer, the
// obvious alternative to the game's renderer, for the comparison benchmark only:
// never linked into the game. The way a straightforward port would draw: the
// opengl driver with batching, one texture per picture, SDL_RenderCopyF and
// SDL_RenderCopyExF under a colour mod, SDL_RenderFillRectF. Alpha blending
// stands in for the alpha test, which SDL_Renderer lacks; with texels that are
// opaque or clear it gives the same picture, up to the edges of filtered ones.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "bench_hooks.h"
#include "draw_state.h"
#include "font.h"
#include "image.h"
#include "pacing.h"
#include "platform.h"
#include "program_clock.h"

namespace platform {
namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    void(SDLCALL* glFlush)() = nullptr; // the GL entry point, fetched without linking GL
    std::unordered_map<const ImageData*, SDL_Texture*> textures;
    Pacer pacer;
    bool paced = true;
    int width = 0, height = 0;
} win;

[[noreturn]] void Fail(const char* what, const char* cause) {
    std::fprintf(stderr, "late_wave_sdl_bench: %s: %s\n", what, cause);
    std::exit(1);
}

SDL_Texture* TextureOf(const ImageData& d) {
    if (auto it = win.textures.find(&d); it != win.textures.end()) return it->second;
    SDL_Texture* t = nullptr;
    if (d.width > 0 && d.height > 0 &&
        d.rgba.size() >= static_cast<size_t>(d.width) * d.height * 4) {
        // ABGR8888 is R, G, B, A in memory on little-endian machines: the decoder's order.
        t = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                              d.width, d.height);
        if (t) {
            SDL_UpdateTexture(t, nullptr, d.rgba.data(), d.width * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, d.filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
    }
    win.textures[&d] = t;
    return t;
}

// Cell `frame` of `d` with its local top-left at (left, top) from the drawing
// point, scaled and turned about that point as the game's renderer does.
void CopyCell(const ImageData& d, int frame, float px, float py, float left, float top) {
    if (frame < 0 || frame >= d.cellCount || d.cellW <= 0 || d.cellH <= 0) return;
    SDL_Texture* t = TextureOf(d);
    if (!t) return;
    const DrawState& s = CurrentDrawState();
    SDL_SetTextureColorMod(t, static_cast<Uint8>(s.r), static_cast<Uint8>(s.g),
                           static_cast<Uint8>(s.b));
    const SDL_Rect src{d.CellX(frame), d.CellY(frame), d.cellW, d.cellH};
    float w = d.cellW * s.scaleX, h = d.cellH * s.scaleY;
    float x = px + left * s.scaleX, y = py + top * s.scaleY;
    int flip = SDL_FLIP_NONE;
    if (w < 0) {
        x += w;
        w = -w;
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (h < 0) {
        y += h;
        h = -h;
        flip |= SDL_FLIP_VERTICAL;
    }
    const SDL_FRect dst{x, y, w, h};
    if (s.rotation == 0 && flip == SDL_FLIP_NONE) {
        SDL_RenderCopyF(win.renderer, t, &src, &dst);
    } else {
        const SDL_FPoint centre{px - x, py - y};
        SDL_RenderCopyExF(win.renderer, t, &src, &dst, s.rotation, &centre,
                          static_cast<SDL_RendererFlip>(flip));
    }
}

void PumpEvents() {
    // The benchmark plays without input; the queue is drained so the window stays responsive.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

} // namespace

void OpenWindow(int width, int height) {
    if (win.window) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("cannot start SDL video", SDL_GetError());
    win.window = SDL_CreateWindow("Vorrantekalmire (SDL_Renderer)", 32, 32, width, height,
                                  SDL_WINDOW_OPENGL);
    if (!win.window) Fail("cannot open the window", SDL_GetError());
    win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED);
    if (!win.renderer) Fail("cannot create the renderer", SDL_GetError());
    SDL_GL_SetSwapInterval(0); // pacing does the waiting, as in the game
    win.glFlush = reinterpret_cast<void(SDLCALL*)()>(SDL_GL_GetProcAddress("glFlush"));
    win.width = width;
    win.height = height;
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    win.pacer.Start(Millisecs());
}

void ClearFrame() {
    if (!win.window) return;
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
}

void Present() {
    if (!win.window) return;
    // As the game's Present: the frame goes to the driver before the pacing sleep.
    SDL_RenderFlush(win.renderer);
    if (win.glFlush) win.glFlush();
    if (int32_t wait = win.pacer.NextWait(Millisecs()); wait > 0 && win.paced)
        SDL_Delay(static_cast<Uint32>(wait));
    SDL_RenderPresent(win.renderer);
    PumpEvents();
}

void EndProgram() {
    for (auto& [data, t] : win.textures)
        if (t) SDL_DestroyTexture(t);
    win.textures.clear();
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    SDL_Quit();
    std::exit(0);
}

void DrawImage(const ImagePtr& image, float x, float y, int frame) {
    if (!win.window || !image || !image->data) return;
    CopyCell(*image->data, frame, x, y, -image->handleX, -image->handleY);
}

void DrawRect(float x, float y, float w, float h) {
    if (!win.window) return;
    const DrawState& s = CurrentDrawState();
    SDL_SetRenderDrawColor(win.renderer, static_cast<Uint8>(s.r), static_cast<Uint8>(s.g),
                           static_cast<Uint8>(s.b), 255);
    const Quad q = TransformRect(x, y, 0, 0, w, h, s);
    if (s.rotation == 0) {
        const float x0 = std::min(q.x[0], q.x[2]), y0 = std::min(q.y[0], q.y[2]);
        const SDL_FRect r{x0, y0, std::max(q.x[0], q.x[2]) - x0, std::max(q.y[0], q.y[2]) - y0};
        SDL_RenderFillRectF(win.renderer, &r);
        return;
    }
    // Only stand-ins for missing pictures turn; SDL_RenderFillRectF cannot.
    SDL_Vertex v[4];
    for (int i = 0; i < 4; i++)
        v[i] = {{q.x[i], q.y[i]},
                {static_cast<Uint8>(s.r), static_cast<Uint8>(s.g), static_cast<Uint8>(s.b), 255},
                {0, 0}};
    const int index[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(win.renderer, nullptr, v, 4, index, 6);
}

void DrawText(const std::string& text, float x, float y) {
    if (!win.window) return;
    const ImageData& glyphs = *font::FontImage();
    float pen = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!font::HasGlyph(c)) continue;
        CopyCell(glyphs, c - font::kFirst, x, y, pen, 0);
        pen += font::kAdvance;
    }
}

int32_t Millisecs() { return ProgramMillisecs(); }

// Silent: this platform compares drawing only.
void PlaySound(Sound, float, float) {}
void SetFireStream(bool, float, float) {}
void SetHum(bool, float) {}
void SetMusic(Music) {}

} // namespace platform

namespace bench {

const char* RendererName() { return "SDL_Renderer"; }

std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> rgba(static_cast<size_t>(platform::win.width) * platform::win.height * 4);
    if (SDL_RenderReadPixels(platform::win.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                             platform::win.width * 4) != 0)
        return {};
    return rgba;
}
int DrawCallsLastFrame() { return -1; }
void SetPaced(bool paced) { platform::win.paced = paced; }
bool Fullscreen() { return false; }
double TouchControlsMs() { return 0; }
int TouchControlsFrames() { return 0; }

} // namespace bench
