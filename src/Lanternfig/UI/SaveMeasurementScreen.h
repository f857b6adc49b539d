#pragma once
// Stores the current measurement as "<name>.lfm" in the data directory under the name the user
// types; a file of that name is replaced. Save is possible once a name is typed; a name that holds
// a path separator or is a parent reference (or holds a character no file name may) is refused
// with a sentence saying why, so the file never lands outside the data directory. After saving
// the screen goes back to the results, which then offer the deletion instead; a failure to write
// (a full or read-only data directory) is shown and leaves any earlier file as it was.
//
// Node paths: "SaveMeasurementScreen//Name" (the field), "//Problem" (why a name is refused),
// "//Save", "//Back".
#include "Lanternfig/UI/Slide.h"

#include <string>

namespace Platform::UI {
class Button;
class InputField;
class TextLabel;
}

namespace Lanternfig::UI {

class MeasurementHolder;
class ResultsScreen;

class SaveMeasurementScreen : public Slide {
public:
    explicit SaveMeasurementScreen(Platform::UI::Node& node);

    // Scene.
    MeasurementHolder* measurementScreen = nullptr;
    ResultsScreen* resultsScreen = nullptr;

    Platform::UI::InputField* nameField;
    Platform::UI::Button* saveButton;
    Platform::UI::TextLabel* problem;
    Platform::UI::Button* back;

    void OnTextChange(const std::string& newText);
    void OnSave();
    void OnSlideIn() override;
    void OnSlideOut() override;
    void PrepareDemonstration() override;

    static constexpr const char* extension = ".lfm";

private:
    std::string fileName;
};

} // namespace Lanternfig::UI
