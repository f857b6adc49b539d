/*
 * Checks how ArgumentParser turns a list of words into Arguments, how it words its refusals and
 * how it prints usage and help. Tables of cases run against the parser built by ExportLike;
 * UsageMessage turns a thrown UsageError into its text so that rows can compare strings. Number
 * and choice options are declared without a type, so the test for them builds its own parser and
 * provokes the refusals through the typed getters that read a value.
 */
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <gtest/gtest.h>

#include <limits>

using Lanternfig::CommandLine::ArgumentParser;
using Lanternfig::CommandLine::Arguments;
using Lanternfig::CommandLine::UsageError;

namespace {

// The shape of the export command: required and optional options, a flag, a positional argument.
ArgumentParser ExportLike() {
    ArgumentParser parser("lanternfig export", "Export a measurement.");
    // The fourth argument marks an option as required and the fifth gives its one-letter form.
    // `max-cut` leaves both out, so the cases also cover an option that may be missing and has
    // only a long name.
    parser.Option("target", "NAME", "The export target.", true)
        .Option("output", "OUT.zip", "The archive to write.", false, 'o')
        .Option("max-cut", "DB", "The deepest cut.")
        .Flag("calibrated", "Only calibrated targets.", 'c')
        .Positional("FILE.lfm", "The measurement.");
    return parser;
}

Arguments Parse(const ArgumentParser& parser, std::vector<std::string> arguments) {
    return parser.Parse(arguments);
}

// Answers "<accepted>" when nothing is thrown, so a row that parses by mistake fails as a string
// mismatch that shows the expected message.
std::string UsageMessage(const ArgumentParser& parser, std::vector<std::string> arguments) {
    try {
        parser.Parse(arguments);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "<accepted>";
}

} // namespace

TEST(ArgumentParser, AcceptsEveryWrittenFormOfOptionsFlagsAndArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string target, output, maxCut, file;
        bool calibrated;
    };
    // The file argument stands before or after the options, and values come as the next word,
    // after "=" or glued to the one-letter form. An option left out is an empty string here, to
    // match value_or("") below.
    const Case cases[] = {
        {{"--target", "apo", "m.lfm"}, "apo", "", "", "m.lfm", false},
        {{"m.lfm", "--target=apo"}, "apo", "", "", "m.lfm", false},
        {{"--target", "apo", "-o", "x.zip", "m.lfm"}, "apo", "x.zip", "", "m.lfm", false},
        {{"--target", "apo", "-ox.zip", "m.lfm"}, "apo", "x.zip", "", "m.lfm", false},
        {{"--output=x.zip", "--target", "apo", "-c", "m.lfm"}, "apo", "x.zip", "", "m.lfm", true},
        {{"--calibrated", "--target", "apo", "m.lfm"}, "apo", "", "", "m.lfm", true},
        // A value is the next argument even when it looks like an option.
        {{"--max-cut", "-3", "--target", "-x", "m.lfm"}, "-x", "", "-3", "m.lfm", false},
        {{"--target", "", "m.lfm"}, "", "", "", "m.lfm", false},
        // After "--" everything is an argument.
        {{"--target", "apo", "--", "-weird.lfm"}, "apo", "", "", "-weird.lfm", false},
        {{"--target", "apo", "-"}, "apo", "", "", "-", false},
    };
    ArgumentParser parser = ExportLike();
    for (const Case& c : cases) {
        std::string shown;
        // The brackets make an empty argument visible in a failure: the row with the empty target
        // shows as [--target] [] [m.lfm].
        for (const std::string& a : c.arguments) {
            shown += " [" + a + "]";
        }
        SCOPED_TRACE(shown);
        Arguments given = Parse(parser, c.arguments);
        EXPECT_FALSE(given.HelpRequested());
        // Get must succeed for the empty target too: an empty value still counts as giving a
        // required option.
        EXPECT_EQ(given.Get("target"), c.target);
        EXPECT_EQ(given.Value("output").value_or(""), c.output);
        // Deriving Has from the text works because no row gives --output an empty value; such a
        // row would need a field of its own.
        EXPECT_EQ(given.Has("output"), !c.output.empty());
        EXPECT_EQ(given.Value("max-cut").value_or(""), c.maxCut);
        EXPECT_EQ(given.Get("FILE.lfm"), c.file);
        EXPECT_EQ(given.Has("calibrated"), c.calibrated);
    }
}

TEST(ArgumentParser, RefusesWhatDoesNotFitWithAMessageNamingIt) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // A missing value is reported under the spelling typed ("-o"), a repeated option under its
    // long name, since "-o" and "--output" count as one. In "-cx" the flag takes no value, so the
    // whole word is unknown. In the last row "--target" becomes the file argument and "apo" is one
    // too many, which is reported ahead of the required option that is also missing.
    const Case cases[] = {
        {{"m.lfm"}, "option '--target' is required"},
        {{"--target", "apo"}, "missing argument FILE.lfm"},
        {{"--target", "apo", "m.lfm", "n.lfm"}, "unexpected argument 'n.lfm'"},
        {{"--target", "apo", "--taget", "x", "m.lfm"}, "unknown option '--taget'"},
        {{"--target", "apo", "--taget=x", "m.lfm"}, "unknown option '--taget'"},
        {{"--target", "apo", "-z", "m.lfm"}, "unknown option '-z'"},
        {{"--target", "apo", "-cx", "m.lfm"}, "unknown option '-cx'"},
        {{"--target", "apo", "m.lfm", "--output"}, "option '--output' needs a value (OUT.zip)"},
        {{"--target", "apo", "m.lfm", "-o"}, "option '-o' needs a value (OUT.zip)"},
        {{"--target", "apo", "--target", "geq", "m.lfm"}, "option '--target' is given more than once"},
        {{"--target", "apo", "-o", "a", "--output", "b", "m.lfm"}, "option '--output' is given more than once"},
        {{"--target", "apo", "--calibrated=yes", "m.lfm"}, "option '--calibrated' takes no value"},
        {{"--", "--target", "apo"}, "unexpected argument 'apo'"},
    };
    ArgumentParser parser = ExportLike();
    for (const Case& c : cases) {
        EXPECT_EQ(UsageMessage(parser, c.arguments), c.message);
    }
}

TEST(ArgumentParser, HelpAnywhereWinsOverEveryOtherCheck) {
    ArgumentParser parser = ExportLike();
    // The row with "--bogus" ahead of "--help" shows that an error met early must not be thrown
    // before the remaining words have been searched for help.
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"m.lfm", "--bogus", "--help"}, {"--target", "apo", "-h", "a", "b", "c"}}) {
        EXPECT_TRUE(Parse(parser, arguments).HelpRequested());
    }
    // After "--" it is a file name.
    EXPECT_EQ(UsageMessage(parser, {"--target", "apo", "--", "--help"}), "<accepted>");
    EXPECT_EQ(Parse(parser, {"--target", "apo", "--", "--help"}).Get("FILE.lfm"), "--help");
}

TEST(ArgumentParser, UsageAndHelpComeFromTheDeclarations) {
    ArgumentParser parser = ExportLike();
    EXPECT_EQ(parser.Usage(), "lanternfig export --target NAME [--output OUT.zip] [--max-cut DB] [--calibrated] FILE.lfm");
    EXPECT_EQ(parser.Help(),
              "Usage: lanternfig export --target NAME [--output OUT.zip] [--max-cut DB] [--calibrated] FILE.lfm\n"
              "\n"
              "Export a measurement.\n"
              "\n"
              "Arguments:\n"
              "  FILE.lfm                The measurement.\n"
              "\n"
              "Options:\n"
              "  --target NAME           The export target. Required.\n"
              "  -o, --output OUT.zip    The archive to write.\n"
              "  --max-cut DB            The deepest cut.\n"
              "  -c, --calibrated        Only calibrated targets.\n"
              "  -h, --help              Show this help.\n");

    ArgumentParser simulate("lanternfig simulate", "Simulate.");
    simulate.Option("layout", "NAME", "Layout.", true).Option("output", "FILE.lfm", "File.", true, 'o').Option("seed", "N", "Seed.");
    simulate.Description("A longer text.");
    // A required option with a one-letter form is shown by that form, "-o FILE.lfm", while the
    // optional output of the export parser keeps its long name.
    EXPECT_EQ(simulate.Usage(), "lanternfig simulate --layout NAME -o FILE.lfm [--seed N]");
    // The searched text runs from the longer description straight to "Options:", so it also shows
    // that a parser without positional arguments prints no "Arguments:" heading there.
    EXPECT_NE(simulate.Help().find("\n\nSimulate.\n\nA longer text.\n\nOptions:\n"), std::string::npos) << simulate.Help();
    // An option too long for the column gets its help on the next line.
    ArgumentParser wide("lanternfig x", "X.");
    wide.Option("a-very-long-option-name", "VALUE", "Help.");
    // The help column starts after 26 characters, and the indented option with its value name
    // already takes 33.
    EXPECT_NE(wide.Help().find("  --a-very-long-option-name VALUE\n                          Help.\n"), std::string::npos)
        << wide.Help();
}

TEST(ArgumentParser, NumbersAreReadInTheInvariantCultureWithinTheirRange) {
    ArgumentParser parser("lanternfig x", "X.");
    parser.Option("n", "N", "").Option("seed", "N", "").Option("db", "DB", "").Option("mode", "MODE", "");
    auto given = [&](std::vector<std::string> arguments) { return parser.Parse(arguments); };
    // The range is known only to the getter, so the read has to happen inside the callable passed
    // here, where the UsageError is caught.
    auto refused = [&](auto&& read) {
        try {
            read();
        } catch (const UsageError& e) {
            return std::string(e.what());
        }
        return std::string("<accepted>");
    };

    // After the name come the fallback for an option not given and the range, both ends included:
    // 64 and +1 are read, 65 and 0 are refused.
    EXPECT_EQ(given({}).Int32("n", 7, 1, 64), 7);
    EXPECT_EQ(given({"--n", "64"}).Int32("n", 7, 1, 64), 64);
    EXPECT_EQ(given({"--n", "+1"}).Int32("n", 7, 1, 64), 1);
    EXPECT_EQ(refused([&] { return given({"--n", "65"}).Int32("n", 7, 1, 64); }), "--n needs a whole number from 1 to 64, not '65'");
    EXPECT_EQ(refused([&] { return given({"--n", "0"}).Int32("n", 7, 1, 64); }), "--n needs a whole number from 1 to 64, not '0'");
    EXPECT_EQ(refused([&] { return given({"--n", "2.5"}).Int32("n", 7, 1, 64); }), "--n needs a whole number from 1 to 64, not '2.5'");

    EXPECT_EQ(given({}).UInt64("seed", 1), 1u);
    // The largest 64-bit value must come through exactly; a detour through double would round it
    // up to 2^64.
    EXPECT_EQ(given({"--seed", "18446744073709551615"}).UInt64("seed", 1), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(refused([&] { return given({"--seed", "-1"}).UInt64("seed", 1); }),
              "--seed needs a whole number from 0 to 18446744073709551615, not '-1'");
    EXPECT_EQ(refused([&] { return given({"--seed", "abc"}).UInt64("seed", 1); }),
              "--seed needs a whole number from 0 to 18446744073709551615, not 'abc'");

    EXPECT_EQ(given({}).Double("db", 6), 6.0);
    EXPECT_EQ(given({"--db", "1.5"}).Double("db", 6), 1.5);
    EXPECT_EQ(given({"--db", "-12"}).Double("db", 6), -12.0);
    EXPECT_EQ(given({"--db", "2e1"}).Double("db", 6), 20.0);
    // NumberText::ParseDouble in its default style reads some of these, "1,5" as 15 and "NaN" as a
    // value, so the refusals here are stricter than that function.
    for (const char* text : {"1,5", "1,000", "NaN", "Infinity", "", "3 dB"}) {
        EXPECT_EQ(refused([&] { return given({"--db", text}).Double("db", 6); }),
                  std::string("--db needs a number written with a decimal point, not '") + text + "'");
    }

    constexpr std::string_view modes[] = {"per-channel", "global", "unified"};
    EXPECT_EQ(given({}).Choice("mode", modes, "per-channel"), "per-channel");
    EXPECT_EQ(given({"--mode", "unified"}).Choice("mode", modes, "per-channel"), "unified");
    // Choices match by exact case: "Global" is refused although "global" is in the list.
    EXPECT_EQ(refused([&] { return given({"--mode", "Global"}).Choice("mode", modes, "per-channel"); }),
              "--mode must be 'per-channel', 'global' or 'unified', not 'Global'");
}

TEST(ArgumentParser, GetIsOnlyForRequiredOrGivenValues) {
    Arguments given = Parse(ExportLike(), {"--target", "apo", "m.lfm"});
    // Get throws for an optional option left out as well as for a name never declared. Code that
    // cannot be sure of a value has to ask through Value, which answers none.
    EXPECT_THROW(given.Get("output"), std::logic_error);
    EXPECT_THROW(given.Get("nothing"), std::logic_error);
    EXPECT_EQ(given.Value("nothing"), std::nullopt);
}
