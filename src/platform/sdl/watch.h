// What each frame drew and what the game could read after it, for a page's
// tests to follow the game by rather than by shots of it (the browser's
// compositor shows a frame later than it is drawn): the flat rectangles and the
// pictures with their places and colours, and the pointer, mouse buttons and
// held keys as the frame's events left them. Off unless the target is asked for
// it (target::Watched) as the window opens; off, each call tests one flag.
#pragma once

#include "../image.h"

namespace platform::sdl::watch {

void Start();
bool On();

// What the game drew, in frame pixels, with the colour it was drawn in.
void Rect(float x, float y, float w, float h, int r, int g, int b);
void Picture(const ImageData& image, float x, float y, int r, int g, int b);

// The frame has been shown and its events taken: its record goes to the target,
// and the next frame's starts empty.
void EndFrame();

} // namespace platform::sdl::watch
