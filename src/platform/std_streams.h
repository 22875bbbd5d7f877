// Messages for whoever runs the game, on stderr, best effort: a report that
// cannot be written is dropped, never waited for and never fatal.
#pragma once

#include <string>

namespace platform {

// Writes `line` and a newline to stderr at once, or nothing.
void ReportLine(const std::string& line);

} // namespace platform
