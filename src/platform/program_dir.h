// Where the program lives and where its data is: the platform's own search, so
// the game only ever names gfx\... paths, whether it runs from a build tree, an
// unpacked zip or an installed (and possibly relocated) prefix.
#pragma once

#include <filesystem>

namespace platform {

// The directory of the running program's own file, symlinks resolved, whatever
// the current directory; "." when the system will not say.
std::filesystem::path ProgramDirectory();

// Where a program in `programDir` finds its data: the first of the program's
// own directory and the installed data path relative to it
// (InstalledDataFromProgram) that holds a gfx directory in any letter case; the
// program's directory when neither does, so the messages name it.
std::filesystem::path DataDirectoryFor(const std::filesystem::path& programDir);

// The installed data path relative to the program's directory, as the build's
// installed layout has it (e.g. ../share/vorrantekalmire).
std::filesystem::path InstalledDataFromProgram();

} // namespace platform
