#include "game.h"

#include "platform.h"

void TGame::Run() {
    platform::OpenWindow(800, 600);
    platform::EndProgram();
}
