/*
 * Runs one piece of work at a time on a background task while a panel shows its progress text. Do
 * starts the task and raises the panel; Update then polls it, copying the current text to the
 * label until the task completes. On completion Update reports a failure, runs the follow-up and
 * hides the panel, unless the follow-up has started more work. The task pointer is the busy flag:
 * while it is set, a new action is not started.
 */
#include "Lanternfig/UI/ProgressPanel.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Runtime.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"

#include <stdexcept>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::Widgets;

ProgressPanel::ProgressPanel(Node& node, Node& panel, TextLabel& progressOutput)
    : Behaviour(node), progressOutput(&progressOutput), panel(&panel) {}

ProgressPanel& ProgressPanel::Create(Node& parent) {
    const Theme& t = Widgets::ThemeOf(parent);
    Node& holder = parent.Add<Node>("ProgressPanel");
    holder.stretch = {true, true, {}};
    Panel& backdrop = Widgets::Backdrop(holder, "Panel");
    Panel& box = Widgets::OverlayBox(backdrop, 880, t.gap);
    // A small busy bar in the accent colour above the text.
    Panel& bar = box.Add<Panel>("Activity");
    bar.size = {0, 12};
    bar.color = t.accent;
    bar.cornerRadius = 6;
    bar.layoutElement.crossSize = 240;
    TextLabel& text = Widgets::Label(box, "Text", "", Helpers::TextStyle::Body);
    text.align = TextAlign::Center;
    // Only the backdrop is switched off and on by Hide and Show; the component sits on the holder,
    // which stays active.
    backdrop.SetActive(false);
    return holder.AddComponent<ProgressPanel>(backdrop, text);
}

bool ProgressPanel::IsShowing() const {
    return panel->ActiveInHierarchy();
}

void ProgressPanel::Do(std::function<void()> action) {
    LANTERNFIG_TRACE();
    if (task) {
        return;
    }
    task = GetRuntime().Tasks().Run(std::move(action));
    panel->SetAsLastSibling();
    panel->SetActive(true);
    GetNode().SetAsLastSibling();
}

void ProgressPanel::Do(std::function<void()> action, std::function<void()> after) {
    LANTERNFIG_TRACE();
    doAfter = std::move(after);
    Do(std::move(action));
}

// Shows a text without starting work. While a task runs, the next Update replaces this text with
// progressText.
void ProgressPanel::Show(const std::string& text) {
    LANTERNFIG_TRACE(text);
    progressOutput->text = text;
    panel->SetActive(true);
    GetNode().SetAsLastSibling();
}

// Hiding changes only what is visible: a running task is not cancelled and its follow-up stays
// set.
void ProgressPanel::Hide() {
    LANTERNFIG_TRACE();
    panel->SetActive(false);
}

// The exception is rethrown here just to reach its message, so e must not be null. Anything not
// derived from std::exception is logged as a runtime_error with the fallback message.
void ProgressPanel::Report(const char* what, std::exception_ptr e) {
    std::string message = "Unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        message = ex.what();
        Tracer::LogException(what, ex);
    } catch (...) {
        Tracer::LogException(what, std::runtime_error(message));
    }
    GetRuntime().Log(Platform::LogLevel::Error, std::string(what) + " " + message);
    Persistence::ErrorHandling::DumpException(e);
}

void ProgressPanel::Update() {
    if (!task) {
        return;
    }
    if (!task->IsCompleted()) {
        progressOutput->text = progressText.Get();
        return;
    }
    bool faulted = task->IsFaulted();
    if (faulted) {
        Report("A running progress has thrown an exception.", task->Exception());
    }
    // Cleared before the follow-up runs, since Do returns early while a task is set and would drop
    // the work the follow-up wants to start.
    task = nullptr;
    // The follow-up is taken out first: it may start the next piece of work with a follow-up of
    // its own, which must survive.
    std::function<void()> after = std::move(doAfter);
    doAfter = nullptr;
    // The follow-up runs even when the task has thrown, so it has to cope with work that was left
    // half done.
    if (after) {
        try {
            after();
        } catch (...) {
            // This path returns early, so when both the task and the follow-up throw, both are
            // reported but the slideshow gets a single error.
            Report("An after-progress event has thrown an exception.", std::current_exception());
            if (!task) {
                doAfter = nullptr;
            }
            if (Slideshow* slideshow = Slideshow::Instance()) {
                slideshow->Error(Language::Locale::Active().ProcessError());
            }
            Hide();
            progressOutput->text = progressText.Get();
            return;
        }
    }
    if (faulted) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(Language::Locale::Active().ProcessError());
        }
    }
    // A follow-up that started new work keeps the panel up for it.
    if (!task) {
        Hide();
    }
    // The text may have changed since the last poll, so the final one is copied once more.
    progressOutput->text = progressText.Get();
}

} // namespace Lanternfig::UI
