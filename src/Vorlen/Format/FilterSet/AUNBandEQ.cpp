/*
 * Writes the set's summary text as one single file at the given path.
 */
#include "Vorlen/Format/FilterSet/AUNBandEQ.h"

namespace Vorlen::Format::FilterSet {

void AUNBandEQ::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    sink.WriteText(path, ExportText(false));
}

} // namespace Vorlen::Format::FilterSet
