#pragma once
// A library's message (an exception's what()) placed inside a sentence of ours.
#include <string>

namespace Lanternfig::Language {

// No final full stop or space, and a lower-case start unless the first word is an abbreviation
// ("WAV", "HTTP"): "... is damaged (the measurement file announces ...)".
std::string MessageDetail(std::string message);

} // namespace Lanternfig::Language
