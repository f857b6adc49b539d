/*
 * Walks the channels in order and has the server compute each missing filter, one blocking call at
 * a time, until all are done or one fails.
 */
#include "Lanternfig/Process/RoomCurveProcessing.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Tracer.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Process {

UserHandlingResult RoomCurveProcessing::ProcessChannels(std::span<TargetCurveGenerator> roomCurves,
                                                        const std::string& name, const std::string& password,
                                                        IProgressSink& progress) {
    // The password goes into the trace only through Redacted.
    LANTERNFIG_TRACE(name, Redacted(password));
    const Language::Locale& texts = Language::Locale::Active();
    int count = static_cast<int>(roomCurves.size());
    for (int i = 0; i < count; ++i) {
        TargetCurveGenerator& generator = roomCurves[static_cast<std::size_t>(i)];
        // Makes a repeated call resume: channels finished before a failure are not sent again.
        // They still count in the numbering, so with the first one done the text starts at 2 of 6.
        if (generator.Filter()) {
            continue;
        }
        progress.SetProgressText(Vorlen::Utilities::NumberText::Compose(
            texts.FilteringChannel(), i + 1, count, Models::Layout::GetDisplayName(generator.Channel(), i, texts)));
        UserHandlingResult result = generator.ProcessOnServer(name, password);
        if (result != UserHandlingResult::Ok) {
            return result;
        }
    }
    return UserHandlingResult::Ok;
}

} // namespace Lanternfig::Process
