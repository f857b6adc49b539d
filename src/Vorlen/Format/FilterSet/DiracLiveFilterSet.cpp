/*
 * Exports the root file for the hand-set values first, then one target curve file beside it for
 * each channel that has a curve, named from the base name and the channel's file label.
 */
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"

namespace Vorlen::Format::FilterSet {

void DiracLiveFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "txt", sink);
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        const EqualizerChannelData& record = GetChannel(i);
        if (record.curve) {
            sink.WriteText(CompanionPath(path, base + " " + FileLabel(i) + ".txt"), DiracText(*record.curve));
        }
    }
}

} // namespace Vorlen::Format::FilterSet
