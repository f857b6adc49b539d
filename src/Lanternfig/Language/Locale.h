#pragma once
// The application's text catalogue: every text the application shows, or writes into exported
// files as a label, is a member here. English is the one implementation; Active() hands it out.
#include "Lanternfig/Language/ILocale.h"
#include "Lanternfig/UserHandlingResult.h"

#include <string>

namespace Lanternfig::Language {

class Locale : public ILocale {
public:
    // General, screens and persistence. PluralChannels: {0} the channel count.
    virtual std::string DefaultMic() const = 0;
    virtual std::string SlideInError() const = 0;
    virtual std::string ProcessError() const = 0;
    virtual std::string ProgressPercentage() const = 0;
    virtual std::string NoChannels() const = 0;
    virtual std::string SingularChannel() const = 0;
    virtual std::string PluralChannels() const = 0;
    virtual std::string ActiveCal() const = 0;
    virtual std::string CalFiles() const = 0;
    virtual std::string PermissionError() const = 0;
    virtual std::string ActiveMic() const = 0;
    virtual std::string UmikFormatError() const = 0;
    virtual std::string UmikConnectionError() const = 0;
    virtual std::string SelectMeasurement() const = 0;
    virtual std::string ExternalLFM() const = 0;
    virtual std::string TracesFound() const = 0;
    virtual std::string Recovery() const = 0;
    virtual std::string ChannelMismatch() const = 0;
    virtual std::string Corruption() const = 0;
    virtual std::string LFM() const = 0;

    // Account and service.
    virtual std::string Authenticating() const = 0;
    virtual std::string EmptyName() const = 0;
    virtual std::string EmptyFields() const = 0;
    virtual std::string InvalidUsername() const = 0;
    virtual std::string WrongPassword() const = 0;
    virtual std::string ServerError() const = 0;
    virtual std::string ConnectionError() const = 0;
    virtual std::string SendingEmail() const = 0;
    virtual std::string SentEmail() const = 0;
    virtual std::string EmptyAny() const = 0;
    virtual std::string PasswordsDontMatch() const = 0;
    virtual std::string LoginError() const = 0;
    virtual std::string DataError() const = 0;
    virtual std::string ResultError() const = 0;
    virtual std::string OldVersion() const = 0;
    virtual std::string RateLimit() const = 0;
    virtual std::string Banned() const = 0;

    // Measurement. NextChannel: {0} the channel's display name in lower case, {1} NearField or
    // MainListeningPosition.
    virtual std::string NextChannel() const = 0;
    virtual std::string MeasurementDone() const = 0;
    virtual std::string NearField() const = 0;
    virtual std::string MainListeningPosition() const = 0;
    virtual std::string NearFieldProgress() const = 0;
    virtual std::string MainListeningPositionProgress() const = 0;
    virtual std::string StopMeasuring() const = 0;

    // Layout names of the special layouts (the built-in ones are in ILocale).
    virtual std::string Custom() const = 0;
    virtual std::string MassivelyMultichannel() const = 0;

    // Results, export and progress (those exported as labels are in ILocale). FilteringChannel and
    // AligningChannel: {0} the channel number from 1, {1} the channel count, {2} its display name.
    virtual std::string Generic() const = 0;
    virtual std::string Convolution() const = 0;
    virtual std::string Multiband10() const = 0;
    virtual std::string Multiband31() const = 0;
    virtual std::string Full() const = 0;
    virtual std::string Half() const = 0;
    virtual std::string Filters() const = 0;
    virtual std::string Curves() const = 0;
    virtual std::string StormAudio() const = 0;
    virtual std::string Trinnov() const = 0;
    virtual std::string MeasurementData() const = 0;
    virtual std::string SpeakerResponse() const = 0;
    virtual std::string Save() const = 0;
    virtual std::string Delete() const = 0;
    virtual std::string Saved() const = 0;
    virtual std::string SavedTo() const = 0;
    virtual std::string CalResult() const = 0;
    virtual std::string GeneratingTargets() const = 0;
    virtual std::string FilteringChannel() const = 0;
    virtual std::string AligningChannel() const = 0;
    virtual std::string WritingFiles() const = 0;
    virtual std::string ChannelFilePrefix() const = 0;
    virtual std::string ConfigFileName() const = 0;
    virtual std::string LevelsFileName() const = 0;

    // The one text object of the run: created on first use (from any thread, once), which also
    // builds the layout table from its names.
    static const Locale& Active();

    // The text for a failed service request; ConnectionError and any value without a text of its
    // own give the connection error.
    static std::string GetEndpointError(UserHandlingResult error);
};

} // namespace Lanternfig::Language
