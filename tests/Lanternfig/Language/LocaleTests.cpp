/*
 * Pins the English texts of the active locale: ordinals, server error messages, labels that end up
 * in exported files, and sentences with placeholders. Most tests walk a table of inputs and exact
 * expected strings, so any rewording has to be repeated here. The formatted texts go through
 * Compose, which puts the arguments into the template that the locale returns. The last test asks
 * for the locale from several threads at once, since all users share one instance.
 */
#include "Lanternfig/Language/Locale.h"

#include "Lanternfig/Models/Layout.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Lanternfig::UserHandlingResult;
using Lanternfig::Language::ILocale;
using Lanternfig::Language::Locale;
using Vorlen::Utilities::NumberText::Compose;

// The last digit picks the ending, except when the last two digits are 11 to 13: 21 gives "21st"
// and 121 gives "121st", but 111 gives "111th" and 1012 gives "1012th". Zero and negative numbers
// take "th".
TEST(LocaleTests, EnglishOrdinals) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {5, "5th"},     {6, "6th"},
        {7, "7th"},     {8, "8th"},     {9, "9th"},     {10, "10th"},   {11, "11th"},   {12, "12th"},
        {13, "13th"},   {14, "14th"},   {15, "15th"},   {16, "16th"},   {17, "17th"},   {18, "18th"},
        {19, "19th"},   {20, "20th"},   {21, "21st"},   {22, "22nd"},   {23, "23rd"},   {100, "100th"},
        {101, "101st"}, {102, "102nd"}, {111, "111th"}, {112, "112th"}, {113, "113th"}, {121, "121st"},
        {128, "128th"}, {1012, "1012th"}, {0, "0th"},   {-1, "-1th"},
    };
    const ILocale& language = Locale::Active();
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(language.Nth(n), expected) << n;
    }
}

TEST(LocaleTests, EndpointErrorTexts) {
    // Each known failure has its own text. The last two rows pin the fallback: Ok, which is no
    // error, and a value outside the enumeration both get the connection message.
    const std::pair<UserHandlingResult, const char*> cases[] = {
        {UserHandlingResult::InvalidUsername, "The email you entered does not exist."},
        {UserHandlingResult::WrongPassword, "The password you entered is invalid."},
        {UserHandlingResult::LoginError,
         "The login credentials have became invalid since you've entered them. Please restart the application."},
        {UserHandlingResult::DataError,
         "The data sent to the server was corrupt. This might have been a network error, please try again."},
        {UserHandlingResult::ResultError,
         "The data received from the server was corrupt. This might have been a network error, please try again."},
        {UserHandlingResult::ServerError, "An error has happened on the server."},
        {UserHandlingResult::OldVersion,
         "You are using an old version that is not supported anymore by the server. Please update the application."},
        {UserHandlingResult::RateLimit,
         "This account has performed too many measurements. The servers need a little rest, please retry in 12 hours."},
        {UserHandlingResult::Banned, "This account is banned for multiple rate limit violations."},
        {UserHandlingResult::ConnectionError, "An error has happened while trying to reach the server."},
        {UserHandlingResult::Ok, "An error has happened while trying to reach the server."},
        {static_cast<UserHandlingResult>(42), "An error has happened while trying to reach the server."},
    };
    for (const auto& [result, text] : cases) {
        EXPECT_EQ(Locale::GetEndpointError(result), text) << static_cast<int>(result);
    }
}

// These labels are written into exported files after a channel name; the postfixes need their
// leading space.
TEST(LocaleTests, ExportLabels) {
    const ILocale& language = Locale::Active();
    // The room average and the global target have no leading space because they are complete
    // channel names and not postfixes.
    const std::pair<std::string, const char*> cases[] = {
        {language.CorrectionPostfix(), " correction"},
        {language.NearfieldPostfix(), " nearfield"},
        {language.MLPPostfix(), " MLP"},
        {language.RoomCurvePostfix(), " room curve"},
        {language.RoomAverage(), "Room average"},
        {language.OnAxisPostfix(), " on-axis"},
        {language.InRoomPostfix(), " in-room"},
        {language.InRoomDIPostfix(), " in-room directivity index"},
        {language.GlobalTarget(), "Global Target"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(LocaleTests, FormattedTextsTakeTheirArguments) {
    const Locale& english = Locale::Active();
    EXPECT_EQ(Compose(english.PluralChannels(), 7), "7 channels");
    // The article belongs to the inserted phrase and not to the sentence, which is how the same
    // template yields "a nearfield" here and "an MLP" below.
    EXPECT_EQ(Compose(english.NextChannel(), "front left", english.NearField()),
              "Play pink noise on the front left channel and take a nearfield measurement.");
    EXPECT_EQ(Compose(english.NextChannel(), "lfe", english.MainListeningPosition()),
              "Play pink noise on the lfe channel and take an MLP measurement.");
    EXPECT_EQ(Compose(english.FilteringChannel(), 1, 8, "Center"), "Generating Filters for Channel 1 of 8 (Center)...");
    EXPECT_EQ(Compose(english.AligningChannel(), 8, 8, "LFE"), "Aligning Channel 8 of 8 (LFE)...");
    EXPECT_EQ(Compose(english.Saved(), "Living room.lfm"), "Saved as Living room.lfm.");
    EXPECT_EQ(Compose(english.SavedTo(), "/data"), "Saved to /data.");
}

TEST(LocaleTests, ActiveIsCreatedOnceWithTheLayoutTable) {
    // Both vectors get their full size before any thread starts, so each thread writes only its
    // own element and no lock is needed.
    std::vector<const Locale*> seen(8, nullptr);
    std::vector<std::size_t> layoutCounts(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value; by reference, a thread could read it after the loop had
        // moved on.
        threads.emplace_back([&, i] {
            seen[i] = &Locale::Active();
            layoutCounts[i] = Lanternfig::Models::Layout::Layouts().size();
        });
    }
    // Joining makes the results visible to this thread, and destroying a thread that is still
    // joinable would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Addresses are compared and not contents, so a second instance with identical texts would
        // still fail.
        EXPECT_EQ(seen[i], &Locale::Active());
        EXPECT_EQ(layoutCounts[i], 17u);
    }
    EXPECT_EQ(Locale::Active().Custom(), "Custom");
    EXPECT_EQ(Locale::Active().MassivelyMultichannel(), "128 Channels");
}

} // namespace
