/*
 * Pins the exact what() text and the catchable base type of four format exceptions. The message
 * tests build the exceptions directly and compare whole sentences, so any change of wording fails
 * here. The channel-list case also checks that the rejected channels stay readable from the
 * exception. The last test throws each exception and catches it by its base type alone.
 */
#include "Vorlen/Errors.h"
#include "Vorlen/Format/Common/CorruptionException.h"
#include "Vorlen/Format/Common/DuplicateChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelOrderException.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::Common;
using Vorlen::Channels::ReferenceChannel;

TEST(FormatExceptions, MessagesAreTheFixedTexts) {
    // The argument is a place, not a full message: it lands inside the sentence, and the closing
    // full stop is added after it.
    EXPECT_STREQ(CorruptionException("chunk fmt at offset 12").what(),
                 "The decoder found corrupted data at chunk fmt at offset 12.");
    EXPECT_STREQ(DuplicateChannelException().what(),
                 "A single channel is present multiple times in a stream that doesn't support it.");
    EXPECT_STREQ(InvalidChannelOrderException().what(),
                 "The channel order cannot be applied as it's invalid in this export format.");
}

TEST(FormatExceptions, InvalidChannelListsMemberNamesInOrder) {
    struct Case {
        std::vector<ReferenceChannel> channels;
        const char* message;
    };
    const Case cases[] = {
        {{ReferenceChannel::WideLeft}, "Some channels (WideLeft) are not supported by the export format."},
        {{ReferenceChannel::TopSideRight, ReferenceChannel::HearingImpaired, ReferenceChannel::WideRight},
         "Some channels (TopSideRight, HearingImpaired, WideRight) are not supported by the export format."},
        // A stored file may hold a number that names no position: it is shown as the number.
        {{static_cast<ReferenceChannel>(40)}, "Some channels (40) are not supported by the export format."},
    };
    for (const Case& c : cases) {
        // The list must come back from OffendingChannels() in the order given, as the text does:
        // TopSideRight stays first in the three-channel case.
        InvalidChannelException error(c.channels);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.OffendingChannels(), c.channels);
    }
}

// Callers catch by the general kind: corrupt input is a format error, an unusable channel list
// an argument error.
TEST(FormatExceptions, DeriveFromTheGeneralErrorKinds) {
    // EXPECT_THROW also accepts derived types, so these lines check the inheritance and not the
    // exact class.
    EXPECT_THROW(throw CorruptionException("x"), Vorlen::FormatError);
    EXPECT_THROW(throw DuplicateChannelException(), std::invalid_argument);
    EXPECT_THROW(throw InvalidChannelException({ReferenceChannel::WideLeft}), std::invalid_argument);
    EXPECT_THROW(throw InvalidChannelOrderException(), std::invalid_argument);
}

} // namespace
