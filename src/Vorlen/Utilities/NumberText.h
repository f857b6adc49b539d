#pragma once
// Number text for the whole code base: every number written to a file, an answer or a label, and
// every number read from one, goes through here. Nothing depends on the C locale.
//
// Writing (Format, Compose) is in NumberTextFormatting.h, reading (ParseDouble, ParseInt32 ...) in
// NumberTextParsing.h; both are in namespace Vorlen::Utilities::NumberText, and a file that needs
// only one of them may include it alone.
#include "Vorlen/Utilities/NumberTextFormatting.h"
#include "Vorlen/Utilities/NumberTextParsing.h"
