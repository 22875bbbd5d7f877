// A crowd no match could make: thirty blasts in every frame, across the whole
// width, over every other sound and both loops, for two and a half seconds;
// then the program ends. The sound tests read what the device was given.
#include "platform.h"

int main() {
    using platform::Sound;
    constexpr int kFrames = 150; // at 60 a second
    constexpr int kBlasts = 30;  // a frame
    platform::OpenWindow(800, 600);
    for (int f = 0; f < kFrames; f++) {
        for (int i = 0; i < kBlasts; i++)
            platform::PlaySound(Sound::Blast, static_cast<float>(i * 800 / kBlasts), 300);
        for (int i = 0; i < platform::kSoundCount; i++)
            platform::PlaySound(static_cast<Sound>(i), f % 2 ? 0.0f : 800.0f, 300);
        platform::SetFireStream(true, 0, 300);
        platform::SetHum(true, static_cast<float>(f) / kFrames);
        platform::ClearFrame();
        platform::Present();
    }
    platform::EndProgram();
}
