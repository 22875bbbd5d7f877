// TGame: start-up, the match and frame loops, arena, title screen and waves.
#pragma once

struct TGame {
    TGame() = delete;
    [[noreturn]] static void Run();
};
