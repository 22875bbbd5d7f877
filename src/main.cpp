// Program entry: hands over to the game's start-up, which never returns.
#include "game.h"

int main() { TGame::Run(); }
