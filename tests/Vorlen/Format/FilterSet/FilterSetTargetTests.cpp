// Device names of the export targets and the exceptions of the export formats.
#include "Vorlen/Format/FilterSet/FilterSetTarget.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/DeltaSetException.h"
#include "Vorlen/Format/FilterSet/InvalidSourceException.h"
#include "Vorlen/Format/FilterSet/UnsupportedFilterException.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace Vorlen::Format::FilterSet;

// Checks the two device name lookups against a table indexed by target value, then the exception
// types of the export formats. A target without a name makes the safe lookup return nothing and
// the plain one throw DeltaSetException with this text, whereas an undefined value makes both
// throw NotSupportedError. The text must match the exception's message character for character.
const char* const deltaSetMessage =
    "The target filter set couldn't be used for configuration without before/after measurements (target curve "
    "hacking), so regular filter set exports are not supported.";

TEST(FilterSetTargetTest, EveryValueHasItsDeviceName) {
    // The position in this array is the target's numeric value, so the order must follow the
    // enumeration. The empty entries at 17 to 19 are defined targets without a device name.
    const std::optional<std::string> names[] = {
        "Generic Peaking EQ",
        "Generic Convolution",
        "Generic Equalizer",
        "Equalizer APO - graphic EQ",
        "Equalizer APO - convolution",
        "Equalizer APO - peaking EQ",
        "CamillaDSP - convolution",
        "AU N-Band EQ",
        "MiniDSP 2x4 Adv.",
        "MiniDSP 2x4 Adv. Lite",
        "MiniDSP 2x4 HD",
        "MiniDSP 2x4 HD Lite",
        "MiniDSP DDRC-88A",
        "Emotiva",
        "Monoprice Monolith HTP-1",
        "StormAudio",
        "Behringer NX series",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        "MultEQ-X - MQX file",
        "MultEQ-X - peaking EQ",
        "MultEQ-X - filter curves",
        "YPAO - free bands",
        "YPAO - fixed bands",
        "31-band graphic EQ",
    };
    // The bound equals the number of entries above; both have to change together, or names[value]
    // would read past the array.
    for (int value = 0; value < 26; ++value) {
        SCOPED_TRACE(value);
        const auto target = static_cast<FilterSetTarget>(value);
        const auto& expected = names[value];
        EXPECT_EQ(FilterSetTargetExtensions::GetDeviceNameSafe(target), expected);
        if (expected) {
            EXPECT_EQ(FilterSetTargetExtensions::GetDeviceName(target), *expected);
        } else {
            // A try block is used because the message is compared as well as the type. ADD_FAILURE
            // is reached only if nothing was thrown.
            try {
                FilterSetTargetExtensions::GetDeviceName(target);
                ADD_FAILURE() << "expected DeltaSetException";
            } catch (const DeltaSetException& error) {
                EXPECT_STREQ(error.what(), deltaSetMessage);
            }
        }
    }
    // Safe covers only the nameless targets: a value outside the enumeration throws here too.
    for (int undefined : {-1, 26, 1000}) {
        EXPECT_THROW(FilterSetTargetExtensions::GetDeviceNameSafe(static_cast<FilterSetTarget>(undefined)),
                     Vorlen::NotSupportedError);
        EXPECT_THROW(FilterSetTargetExtensions::GetDeviceName(static_cast<FilterSetTarget>(undefined)),
                     Vorlen::NotSupportedError);
    }
}

TEST(FilterSetTargetTest, ExceptionsCarryTheirMessagesAndKinds) {
    EXPECT_STREQ(DeltaSetException().what(), deltaSetMessage);
    // The two without a fixed text still say what went wrong, and callers can catch them by kind.
    EXPECT_GT(std::string(InvalidSourceException().what()).size(), 0u);
    EXPECT_GT(std::string(UnsupportedFilterException().what()).size(), 0u);
    EXPECT_THROW(throw InvalidSourceException(), Vorlen::InvalidOperationError);
    EXPECT_THROW(throw UnsupportedFilterException(), Vorlen::NotSupportedError);
    // DeltaSetException is also a NotSupportedError, so a caller that wants to tell a nameless
    // target from an undefined one must catch DeltaSetException first.
    EXPECT_THROW(throw DeltaSetException(), Vorlen::NotSupportedError);
}

} // namespace
