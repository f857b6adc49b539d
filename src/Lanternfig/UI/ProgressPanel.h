#pragma once
// Runs one long operation on the thread pool while a modal panel shows a progress text that the
// operation may update, then runs a follow-up on the frame loop. A failure of the operation or of
// the follow-up is logged, traced, dumped to "error.txt" and shown as the ProcessError message.
//
// The component sits on an always-active holder ("ProgressPanel"); its child "Panel" is the
// modal panel (backdrop and box), so the task is polled even while a screen hid the panel.
// Node paths: "ProgressPanel/Panel", "ProgressPanel/Panel/Box/Text".
#include "Lanternfig/UI/SharedText.h"
#include "Platform/BackgroundTask.h"
#include "Platform/UI/Behaviour.h"

#include <functional>
#include <memory>
#include <string>

namespace Platform::UI {
class TextLabel;
}

namespace Lanternfig::UI {

class ProgressPanel : public Platform::UI::Behaviour {
public:
    ProgressPanel(Platform::UI::Node& node, Platform::UI::Node& panel, Platform::UI::TextLabel& progressOutput);
    // Builds the holder and the panel under `parent` with the component.
    static ProgressPanel& Create(Platform::UI::Node& parent);

    // What the panel shows; the work may replace it from its thread.
    SharedText progressText;
    Platform::UI::TextLabel* progressOutput;
    Platform::UI::Node* panel;

    // Starts `action` on the thread pool and shows the panel; ignored while a task runs.
    void Do(std::function<void()> action);
    // Sets the follow-up (also while busy: it replaces the pending one), then Do(action).
    void Do(std::function<void()> action, std::function<void()> after);
    // Shows the panel with a text, without work.
    void Show(const std::string& text);
    void Hide();

    bool IsBusy() const { return task != nullptr; }
    bool IsShowing() const;
    const std::shared_ptr<Platform::BackgroundTask>& Task() const { return task; }

    void Update() override;

private:
    void Report(const char* what, std::exception_ptr e);

    std::shared_ptr<Platform::BackgroundTask> task;
    std::function<void()> doAfter;
};

} // namespace Lanternfig::UI
