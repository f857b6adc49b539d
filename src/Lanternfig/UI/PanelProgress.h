#pragma once
// The progress texts of the export pipeline shown on a progress panel: each text replaces the
// panel's progressText, which the frame loop shows on its next frame.
#include "Lanternfig/Process/IProgressSink.h"
#include "Lanternfig/UI/ProgressPanel.h"

namespace Lanternfig::UI {

class PanelProgress : public Process::IProgressSink {
public:
    explicit PanelProgress(ProgressPanel& panel) : panel(panel) {}
    void SetProgressText(std::string text) override { panel.progressText = std::move(text); }

private:
    ProgressPanel& panel;
};

} // namespace Lanternfig::UI
