/*
 * Supplies the wording behind Locale. Apart from Nth, each member builds a new std::string from a
 * literal, so a caller owns what it gets and the object holds no state that threads could disturb.
 * Locale::Active() creates the one instance and passes it to Models::Layout::SetupLayouts before
 * it hands it out; GetEndpointError then picks from the account texts through the same object.
 * Texts with {0}, {1} or {2} go out unfilled and the caller puts in the values, whereas Nth
 * returns its number already composed.
 */
#pragma once
// The English texts, exactly as the application shows and exports them (leading spaces included).
#include "Lanternfig/Language/Locale.h"

namespace Lanternfig::Language {

// Locale and ILocale declare these members pure virtual, so a text added there leaves this class
// abstract, and `new English()` in Locale::Active() stops compiling until the text is defined
// here. `override` catches the opposite slip, a member renamed or removed in the base alone.
class English : public Locale {
public:
    // General, screens and persistence
    std::string DefaultMic() const override { return "System default"; }
    std::string SlideInError() const override { return "An error has happened while initializing this screen. The application might not work as expected."; }
    std::string ProcessError() const override { return "An error has happened while performing this operation."; }
    // Starts with the percent sign and has no placeholder, so the number belongs directly in
    // front: 40 gives "40% Complete".
    std::string ProgressPercentage() const override { return "% Complete"; }
    std::string NoChannels() const override { return "Please select at least one channel."; }
    // The count is part of the text, so it fits exactly one channel; other counts go through {0}
    // of PluralChannels, where 6 gives "6 channels".
    std::string SingularChannel() const override { return "1 channel"; }
    std::string PluralChannels() const override { return "{0} channels"; }
    std::string ActiveCal() const override { return "Calibration"; }
    std::string CalFiles() const override { return "Calibration files"; }
    std::string PermissionError() const override { return "Please give Microphone permissions to this app."; }
    std::string ActiveMic() const override { return "Active microphone"; }
    // Concerns the serial number as typed. UmikConnectionError is for a request that failed on the
    // way, and so offers a retry or loading the files by hand.
    std::string UmikFormatError() const override { return "The serial number entered is invalid."; }
    std::string UmikConnectionError() const override { return "There was an error connecting to the server. Please try again or load the calibration files manually."; }
    std::string SelectMeasurement() const override { return "Select a measurement..."; }
    std::string ExternalLFM() const override { return "Open from file..."; }
    std::string TracesFound() const override { return "Manually created log files were found. Do you want to send them?"; }
    // Recovery, ChannelMismatch and Corruption are the three outcomes after an interrupted
    // measurement: resumed, lost to a changed channel layout, or lost to damaged files. Only this
    // one tells the user how to go on.
    std::string Recovery() const override { return "The previous measurement was unexpectedly stopped and now it's recovered. You can continue where you left off, or press Back until the measurement is reset."; }
    std::string ChannelMismatch() const override { return "The previous measurement was unexpectedly stopped, but can't be recovered because the channel layout is now different."; }
    std::string Corruption() const override { return "The previous measurement was unexpectedly stopped, but can't be recovered because the files are corrupted."; }
    std::string LFM() const override { return "Lanternfig Measurement"; }

    // Account and service
    std::string Authenticating() const override { return "Authenticating..."; }
    std::string EmptyName() const override { return "Please fill the email field."; }
    std::string EmptyFields() const override { return "Please fill both the email and the password fields."; }
    std::string InvalidUsername() const override { return "The email you entered does not exist."; }
    std::string WrongPassword() const override { return "The password you entered is invalid."; }
    std::string ServerError() const override { return "An error has happened on the server."; }
    // Also the fallback of GetEndpointError: a result value without a case of its own shows this
    // text, so it has to stay general.
    std::string ConnectionError() const override { return "An error has happened while trying to reach the server."; }
    std::string SendingEmail() const override { return "Sending the password reset email..."; }
    std::string SentEmail() const override { return "A password reset email has been sent to your mailbox."; }
    std::string EmptyAny() const override { return "Please fill all fields."; }
    std::string PasswordsDontMatch() const override { return "The new passwords don't match."; }
    // Unlike WrongPassword, this is for credentials that were valid when entered and stopped being
    // so later, hence the request to restart.
    std::string LoginError() const override { return "The login credentials have became invalid since you've entered them. Please restart the application."; }
    // DataError is about what the application sent, ResultError about what it received; the two
    // sentences differ only in that direction.
    std::string DataError() const override { return "The data sent to the server was corrupt. This might have been a network error, please try again."; }
    std::string ResultError() const override { return "The data received from the server was corrupt. This might have been a network error, please try again."; }
    std::string OldVersion() const override { return "You are using an old version that is not supported anymore by the server. Please update the application."; }
    // The 12 hours are fixed wording, not a placeholder, so a different waiting time needs a new
    // text here.
    std::string RateLimit() const override { return "This account has performed too many measurements. The servers need a little rest, please retry in 12 hours."; }
    std::string Banned() const override { return "This account is banned for multiple rate limit violations."; }

    // Measurement
    std::string NextChannel() const override { return "Play pink noise on the {0} channel and take {1} measurement."; }
    std::string MeasurementDone() const override { return "Continue to the next measurement or redo the prior measurment."; }
    // Carries its own article because it fills {1} of NextChannel: "... and take a nearfield
    // measurement." MainListeningPosition needs "an", so an article in the sentence itself could
    // not serve both.
    std::string NearField() const override { return "a nearfield"; }
    std::string MainListeningPosition() const override { return "an MLP"; }
    // The two progress texts stand alone, without an article, and do not fit {1} of NextChannel.
    std::string NearFieldProgress() const override { return "Nearfield Measurement"; }
    std::string MainListeningPositionProgress() const override { return "MLP Measurement"; }
    std::string StopMeasuring() const override { return "Stop Measuring"; }

    // Layout names
    std::string Custom() const override { return "Custom"; }
    std::string MassivelyMultichannel() const override { return "128 Channels"; }
    // The layout table takes its names from here while the static in Locale::Active() is still
    // being initialised. A text that called Active() itself would enter that initialisation again,
    // which is undefined behaviour.
    std::string Stereo() const override { return "Stereo"; }
    std::string Quadro() const override { return "Quadro"; }
    std::string Surround51() const override { return "5.1"; }
    // Two layouts are 5.1.2, so each name adds where its height pair sits. 5.1.4 and 5.1.6 exist
    // once and need no addition; the 7.1 and 9.1 groups follow the same pattern.
    std::string Surround512Front() const override { return "5.1.2 Front Height"; }
    std::string Surround512Side() const override { return "5.1.2 Middle Height"; }
    std::string Surround514() const override { return "5.1.4"; }
    std::string Surround516() const override { return "5.1.6"; }
    std::string Surround71() const override { return "7.1"; }
    std::string Surround712Front() const override { return "7.1.2 Front Height"; }
    std::string Surround712Side() const override { return "7.1.2 Middle Height"; }
    std::string Surround714() const override { return "7.1.4"; }
    std::string Surround716() const override { return "7.1.6"; }
    std::string Surround91() const override { return "9.1"; }
    std::string Surround912Front() const override { return "9.1.2 Front Height"; }
    std::string Surround912Side() const override { return "9.1.2 Side Height"; }
    std::string Surround914() const override { return "9.1.4"; }
    std::string Surround916() const override { return "9.1.6"; }

    // Channel names
    std::string FrontLeft() const override { return "Front Left"; }
    std::string FrontRight() const override { return "Front Right"; }
    std::string FrontCenter() const override { return "Center"; }
    std::string ScreenLFE() const override { return "LFE"; }
    std::string WideLeft() const override { return "Front Wide Left"; }
    std::string WideRight() const override { return "Front Wide Right"; }
    // Member names and shown names part ways here: Side is shown as "Surround", Rear as "Surround
    // Back", and TopSide further down as "Middle Height".
    std::string SideLeft() const override { return "Surround Left"; }
    std::string SideRight() const override { return "Surround Right"; }
    std::string RearLeft() const override { return "Surround Back Left"; }
    std::string RearRight() const override { return "Surround Back Right"; }
    std::string TopFrontLeft() const override { return "Front Height Left"; }
    std::string TopFrontRight() const override { return "Front Height Right"; }
    std::string TopSideLeft() const override { return "Middle Height Left"; }
    std::string TopSideRight() const override { return "Middle Height Right"; }
    std::string TopRearLeft() const override { return "Rear Height Left"; }
    std::string TopRearRight() const override { return "Rear Height Right"; }
    std::string TopFrontCenter() const override { return "Center Height"; }
    std::string GodsVoice() const override { return "Top Surround"; }

    // Results, export and progress
    std::string Generic() const override { return "Generic"; }
    std::string Convolution() const override { return "Convolution WAV"; }
    std::string Multiband10() const override { return "10-band"; }
    std::string Multiband31() const override { return "31-band"; }
    std::string Full() const override { return "full"; }
    std::string Half() const override { return "half"; }
    // Joined straight to a channel name: "Front Left" and " correction" give "Front Left
    // correction", and without the space "Front Leftcorrection". The result becomes part of a file
    // name, so characters that file systems refuse must stay out of these labels.
    std::string CorrectionPostfix() const override { return " correction"; }
    std::string NearfieldPostfix() const override { return " nearfield"; }
    std::string MLPPostfix() const override { return " MLP"; }
    std::string RoomCurvePostfix() const override { return " room curve"; }
    // Takes the place of a channel name, so it has no leading space, and a postfix can follow it.
    std::string RoomAverage() const override { return "Room average"; }
    // Labels of SpeakerResponseFilterSet. Its on-axis curve is the same near field that
    // NearfieldPostfix names, but its in-room curve lies 8 dB above the MLP, so InRoomPostfix and
    // MLPPostfix are not interchangeable.
    std::string OnAxisPostfix() const override { return " on-axis"; }
    std::string InRoomPostfix() const override { return " in-room"; }
    std::string InRoomDIPostfix() const override { return " in-room directivity index"; }
    std::string GlobalTarget() const override { return "Global Target"; }
    std::string Filters() const override { return "EQ"; }
    std::string Curves() const override { return "Curves"; }
    std::string StormAudio() const override { return "StormAudio"; }
    std::string Trinnov() const override { return "Trinnov"; }
    std::string MeasurementData() const override { return "Measurement Data (REW Compatible)"; }
    std::string SpeakerResponse() const override { return "Speaker Response (REW Compatible)"; }
    std::string Save() const override { return "Save this Calibration"; }
    std::string Delete() const override { return "Delete this Calibration"; }
    std::string Saved() const override { return "Saved as {0}."; }
    std::string SavedTo() const override { return "Saved to {0}."; }
    std::string CalResult() const override { return "Calibration result"; }
    std::string GeneratingTargets() const override { return "Generating target room curves..."; }
    // Channel 3 of 6 reads "Generating Filters for Channel 3 of 6 (Center)...". The number counts
    // from 1, so a zero-based index needs one added. AligningChannel takes the same three values
    // in the same order.
    std::string FilteringChannel() const override { return "Generating Filters for Channel {0} of {1} ({2})..."; }
    std::string AligningChannel() const override { return "Aligning Channel {0} of {1} ({2})..."; }
    std::string WritingFiles() const override { return "Writing files..."; }
    // Ends without a space, unlike the postfixes that bring their own, so the code that puts a
    // name after it has to add the separator.
    std::string ChannelFilePrefix() const override { return "Filters for"; }
    std::string ConfigFileName() const override { return "Configuration File"; }
    std::string LevelsFileName() const override { return "Speaker Levels"; }

    // English ordinals: 1st, 2nd, 3rd, 4th ... 11th, 12th, 13th ... 21st, 111th, 112th.
    std::string Nth(int n) const override;
};

} // namespace Lanternfig::Language
