#pragma once
// A step of a scripted session that did not come about: which step, and what the application
// showed instead (the message dialog's text, the screen it stayed on).
#include <stdexcept>
#include <string>

namespace Lanternfig::Session {

class SessionFailure : public std::runtime_error {
public:
    SessionFailure(std::string step, std::string problem, std::string shown)
        : std::runtime_error(Compose(step, problem, shown)), step(std::move(step)), problem(std::move(problem)),
          shown(std::move(shown)) {}

    // "Sign in", "Capture 3 of 11 (Center, near field)", ...
    const std::string& Step() const { return step; }
    // What did not happen.
    const std::string& Problem() const { return problem; }
    // What the application showed (the dialog's text, or the current screen); may be empty.
    const std::string& Shown() const { return shown; }

private:
    static std::string Compose(const std::string& step, const std::string& problem, const std::string& shown) {
        std::string text = "The step \"" + step + "\" failed: " + problem;
        if (!shown.empty()) {
            text += " The application showed: " + shown;
        }
        return text;
    }

    std::string step;
    std::string problem;
    std::string shown;
};

} // namespace Lanternfig::Session
